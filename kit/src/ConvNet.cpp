// ConvNet (format note section 5).
#include <cmath>
#include <cstdint>

#include "Buffers.h"
#include "Internal.h"
#include "nam/DSP.h"

namespace nam
{
namespace detail
{
namespace
{
class ConvNet : public DSP
{
public:
  struct Block
  {
    int Cin, d;
    std::vector<float> W0, W1; // C x Cin row-major (tap 0 = delayed, tap 1 = current)
    std::vector<float> bias; // C (zeros with batchnorm)
    std::vector<float> scale, loc; // batchnorm (empty without)
    History hist; // block input
  };
  ConvNet(std::vector<Block> blocks, int C, Activation act, std::vector<float> V, float v, double sr)
  : DSP(sr), mBlocks(std::move(blocks)), mC(C), mAct(act), mV(std::move(V)), mv(v)
  {
    long p = 1;
    for (auto& b : mBlocks)
      p += b.d;
    mPrewarm = p;
  }
  long PrewarmSamples() const override { return mPrewarm; }
  std::uint64_t bufferBytes(int n) const
  {
    std::uint64_t bytes = (2 + (std::uint64_t)mC) * sizeof(float) * (std::uint64_t)n;
    for (const auto& b : mBlocks)
      bytes += History::bytes(b.Cin, b.d, n);
    return bytes;
  }
  void SetMaxBufferSize(int n) override
  {
    n = std::max(n, 1);
    requireBufferBudget(bufferBytes(std::min(n, kMaxChunkFrames)), n);
    allocateBuffers(
      [&] {
        DSP::SetMaxBufferSize(n);
        for (auto& b : mBlocks)
          b.hist.allocate(b.Cin, b.d, mChunkFrames);
        mOut.assign((size_t)mChunkFrames * (size_t)mC, 0.0f);
      },
      [&] { mMaxBufferSize = 0; });
  }

protected:
  void clearState() override
  {
    for (auto& b : mBlocks)
      b.hist.clear();
  }
  void processChunk(const float* x, float* y, int n) override
  {
    for (auto& b : mBlocks)
      b.hist.prepare(n);
    float* in0 = mBlocks[0].hist.cur();
    for (int t = 0; t < n; ++t)
      in0[t] = x[t];
    for (size_t bi = 0; bi < mBlocks.size(); ++bi)
    {
      Block& b = mBlocks[bi];
      float* out = bi + 1 < mBlocks.size() ? mBlocks[bi + 1].hist.cur() : mOut.data();
      const float* cur = b.hist.cur();
      for (int t = 0; t < n; ++t)
      {
        const float* h1 = cur + t * b.Cin;
        const float* h0 = cur + (t - b.d) * b.Cin;
        for (int o = 0; o < mC; ++o)
        {
          float s = b.bias[(size_t)o];
          for (int i = 0; i < b.Cin; ++i)
            s += b.W0[(size_t)(o * b.Cin + i)] * h0[i] + b.W1[(size_t)(o * b.Cin + i)] * h1[i];
          if (!b.scale.empty())
            s = s * b.scale[(size_t)o] + b.loc[(size_t)o];
          out[t * mC + o] = activationScalar(mAct, s, o);
        }
      }
    }
    for (auto& b : mBlocks)
      b.hist.advance(n);
    for (int t = 0; t < n; ++t)
    {
      float s = mv;
      for (int i = 0; i < mC; ++i)
        s += mV[(size_t)i] * mOut[(size_t)(t * mC + i)];
      y[t] = s;
    }
  }

private:
  std::vector<Block> mBlocks;
  int mC;
  Activation mAct;
  std::vector<float> mV;
  float mv;
  std::vector<float> mOut;
  long mPrewarm;
};

struct ConvNetCfg : ModelConfig
{
  int C = 0;
  std::vector<int> dil;
  bool bn = false;
  Activation act;
  std::unique_ptr<DSP> create(std::vector<float> w, double sr) override
  {
    size_t pos = 0;
    auto take = [&](size_t k) {
      if (pos + k > w.size())
        fail("ConvNet: too few weights (" + std::to_string(w.size()) + ") for the configuration");
      std::vector<float> r(w.begin() + (long)pos, w.begin() + (long)(pos + k));
      pos += k;
      return r;
    };
    std::vector<ConvNet::Block> blocks;
    for (size_t i = 0; i < dil.size(); ++i)
    {
      ConvNet::Block b;
      b.Cin = i == 0 ? 1 : C;
      b.d = dil[i];
      const std::vector<float> raw = take((size_t)C * b.Cin * 2);
      b.W0.resize((size_t)C * b.Cin);
      b.W1.resize((size_t)C * b.Cin);
      for (int o = 0; o < C; ++o)
        for (int j = 0; j < b.Cin; ++j)
        {
          b.W0[(size_t)(o * b.Cin + j)] = raw[(size_t)((o * b.Cin + j) * 2)];
          b.W1[(size_t)(o * b.Cin + j)] = raw[(size_t)((o * b.Cin + j) * 2 + 1)];
        }
      if (!bn)
        b.bias = take((size_t)C);
      else
      {
        b.bias.assign((size_t)C, 0.0f);
        const auto mean = take((size_t)C), var = take((size_t)C), gamma = take((size_t)C), beta = take((size_t)C);
        const float eps = take(1)[0];
        for (int o = 0; o < C; ++o)
        {
          const float s = gamma[(size_t)o] / std::sqrt(eps + var[(size_t)o]);
          b.scale.push_back(s);
          b.loc.push_back(beta[(size_t)o] - s * mean[(size_t)o]);
        }
      }
      blocks.push_back(std::move(b));
    }
    std::vector<float> V = take((size_t)C);
    const float v = take(1)[0];
    if (pos != w.size())
      fail("Didn't touch all the weights when initializing ConvNet");
    auto model = std::make_unique<ConvNet>(std::move(blocks), C, act, std::move(V), v, sr);
    requireBufferBudget(model->bufferBytes(1), 1);
    return model;
  }
};
} // namespace

std::unique_ptr<ModelConfig> parseConvNet(const nlohmann::json& config, double)
{
  auto cfg = std::make_unique<ConvNetCfg>();
  cfg->C = intMember(config, "channels", "ConvNet: channels", 1, limits::kMaxChannels);
  const nlohmann::json& dilations = config.at("dilations");
  if (dilations.size() > (size_t)limits::kMaxLayers)
    fail("ConvNet: " + std::to_string(dilations.size()) + " dilations exceed the limit of " + std::to_string(limits::kMaxLayers));
  std::int64_t receptiveField = 0;
  for (const auto& d : dilations)
  {
    cfg->dil.push_back(intValue(d, "ConvNet: dilation", 1, (int)limits::kMaxReceptiveField));
    receptiveField += cfg->dil.back();
  }
  if (cfg->dil.empty())
    fail("ConvNet: channels must be >= 1 and dilations non-empty");
  if (receptiveField > limits::kMaxReceptiveField)
    fail("ConvNet: the receptive field (the sum of the dilations, " + std::to_string(receptiveField)
         + ") exceeds the limit of " + std::to_string(limits::kMaxReceptiveField));
  cfg->bn = config.at("batchnorm").get<bool>();
  cfg->act = parseActivation(config.at("activation"));
  if (config.contains("groups") && !config["groups"].is_null()
      && intValue(config["groups"], "ConvNet: groups", 1, limits::kMaxChannels) != 1)
    fail("ConvNet: groups > 1 (grouped convolution) is not supported by this kit");
  for (const char* k : {"in_channels", "out_channels"})
    if (config.contains(k) && !config[k].is_null()
        && intValue(config[k], std::string("ConvNet: ") + k, 1, limits::kMaxChannels) != 1)
      fail(std::string("ConvNet: ") + k + " other than 1 is not supported by this kit");
  return cfg;
}
} // namespace detail
} // namespace nam
