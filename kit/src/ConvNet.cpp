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
// Dilated two-tap convolutions, each with optional folded batch norm and an activation, then a
// weighted sum over the channels. Each chunk is run block by block over all its frames, and each
// block writes straight into the next block's history.
class ConvNet : public DSP
{
public:
  struct Block
  {
    // Cin is the block's input width (1 for the first block, C for the rest); d is how many frames
    // back tap 0 reads.
    int Cin, d;
    std::vector<float> W0, W1; // C x Cin row-major (tap 0 = delayed, tap 1 = current)
    std::vector<float> bias; // C (zeros with batchnorm)
    std::vector<float> scale, loc; // batchnorm (empty without)
    History hist; // block input
  };
  ConvNet(std::vector<Block> blocks, int C, Activation act, std::vector<float> outputWeights, float outputBias, double sr)
  : DSP(sr), mBlocks(std::move(blocks)), mC(C), mAct(act), mOutputWeights(std::move(outputWeights)), mOutputBias(outputBias)
  {
    // The prewarm spans the past input the output depends on: 1 plus the sum of the dilations, so
    // dilations 1, 2, 4 give 8.
    std::int64_t p = 1;
    for (auto& b : mBlocks)
      p += b.d;
    mPrewarm = p;
  }
  std::int64_t PrewarmSamples() const override { return mPrewarm; }
  double WorkPerSample() const override
  {
    // The output sum costs C multiply-adds; each block adds a fixed step cost and, per output
    // channel, both taps over Cin inputs plus one activation.
    double work = kScalarMultiplyAddWork * mC;
    for (const auto& b : mBlocks)
      work += kConvNetBlockStepWork + mC * (2.0 * b.Cin * kScalarMultiplyAddWork + activationWork(mAct));
    return work;
  }
  // Refuses the model when a value it stores could pass the signal limit for any input the model can be
  // handed (see SignalRange.h): each block's convolution sum, its batch norm and its activation, then
  // the output. Each is checked where it is made, so that a tiny weight further on cannot hide an
  // overflow.
  void requireBoundedSignal() const
  {
    // Ranges are carried per channel from the input range, so each block's inputs are the
    // activation ranges of the block before it.
    std::vector<SignalRange> in{SignalRange::within(limits::kMaxModelInputMagnitude)};
    for (size_t bi = 0; bi < mBlocks.size(); ++bi)
    {
      const Block& b = mBlocks[bi];
      const std::string where = "ConvNet: block " + std::to_string(bi);
      std::vector<SignalRange> out((size_t)mC);
      for (int o = 0; o < mC; ++o)
      {
        RangeSum conv;
        for (int i = 0; i < b.Cin; ++i)
        {
          // Both taps add the same input range, since the delayed and the current sample come from
          // the same channel.
          conv.add(b.W0[(size_t)(o * b.Cin + i)], in[(size_t)i]);
          conv.add(b.W1[(size_t)(o * b.Cin + i)], in[(size_t)i]);
        }
        conv.add(b.bias[(size_t)o]);
        requireSignalBound(conv.bound(), where + ", convolution");
        SignalRange z = conv.range();
        if (!b.scale.empty())
        {
          RangeSum norm;
          norm.add(b.scale[(size_t)o], z);
          norm.add(b.loc[(size_t)o]);
          requireSignalBound(norm.bound(), where + ", batch norm");
          z = norm.range();
        }
        out[(size_t)o] = activationRange(mAct, z, o);
        requireSignalBound(out[(size_t)o].magnitude(), where + ", activation");
      }
      in.swap(out);
    }
    RangeSum y;
    for (int i = 0; i < mC; ++i)
      y.add(mOutputWeights[(size_t)i], in[(size_t)i]);
    y.add(mOutputBias);
    requireSignalBound(y.bound(), "ConvNet: the output");
  }

protected:
  // Zeroing every history makes the delayed taps read silence after a reset.
  void clearState() override
  {
    for (auto& b : mBlocks)
      b.hist.clear();
  }
  std::uint64_t modelBufferBytes(int frames) const override
  {
    // Mirrors resizeBuffers, so the budget check sees the same sizes: C floats per frame for mOut
    // and one History of Cin-wide frames with d frames of history per block.
    std::uint64_t bytes = (std::uint64_t)mC * sizeof(float) * (std::uint64_t)frames;
    for (const auto& b : mBlocks)
      bytes += History::bytes(b.Cin, b.d, frames);
    return bytes;
  }
  void resizeBuffers(int frames) override
  {
    for (auto& b : mBlocks)
      b.hist.allocate(b.Cin, b.d, frames);
    mOut.assign((size_t)frames * (size_t)mC, 0.0f);
  }
  void processChunk(const float* x, float* y, int n) override
  {
    // Every history makes room before anything is written, because block bi writes into the next
    // block's history at cur(); a prepare after that write could move the frames in front of the
    // chunk and leave the new ones behind.
    for (auto& b : mBlocks)
      b.hist.prepare(n);
    float* in0 = mBlocks[0].hist.cur();
    for (int t = 0; t < n; ++t)
      in0[t] = x[t];
    for (size_t bi = 0; bi < mBlocks.size(); ++bi)
    {
      Block& b = mBlocks[bi];
      // The last block writes into mOut, which the output weights then reduce to one sample per
      // frame.
      float* out = bi + 1 < mBlocks.size() ? mBlocks[bi + 1].hist.cur() : mOut.data();
      const float* cur = b.hist.cur();
      for (int t = 0; t < n; ++t)
      {
        const float* h1 = cur + t * b.Cin;
        // h0 reads d frames back, reaching into the history kept before cur() when t < d; with t =
        // 0 and d = 4 it reads the frame four samples before the chunk.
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
    // Committing only after every block has run leaves each chunk in its history for the next
    // chunk's delayed taps.
    for (auto& b : mBlocks)
      b.hist.advance(n);
    for (int t = 0; t < n; ++t)
    {
      float s = mOutputBias;
      for (int i = 0; i < mC; ++i)
        s += mOutputWeights[(size_t)i] * mOut[(size_t)(t * mC + i)];
      y[t] = s;
    }
  }

private:
  std::vector<Block> mBlocks;
  int mC;
  Activation mAct;
  std::vector<float> mOutputWeights;
  float mOutputBias;
  std::vector<float> mOut;
  std::int64_t mPrewarm;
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
    // Hands out consecutive slices and fails when the list runs short; the order of the take calls
    // is the layout of the weight list.
    auto take = [&](size_t k) {
      if (pos + k > w.size())
        fail("ConvNet: too few weights (" + std::to_string(w.size()) + ") for the configuration");
      std::vector<float> r(w.begin() + (std::ptrdiff_t)pos, w.begin() + (std::ptrdiff_t)(pos + k));
      pos += k;
      return r;
    };
    std::vector<ConvNet::Block> blocks;
    for (size_t i = 0; i < dil.size(); ++i)
    {
      ConvNet::Block b;
      b.Cin = i == 0 ? 1 : C;
      b.d = dil[i];
      // The taps are interleaved per output and input pair; with C 2 and Cin 1, raw a0 a1 b0 b1
      // gives W0 a0 b0 (delayed) and W1 a1 b1 (current).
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
        // With batch norm there is no convolution bias; the norm is folded into scale = gamma /
        // sqrt(var + eps) and loc = beta - scale * mean, so s * scale + loc equals gamma * (s -
        // mean) / sqrt(var + eps) + beta.
        b.bias.assign((size_t)C, 0.0f);
        const auto mean = take((size_t)C), var = take((size_t)C), gamma = take((size_t)C), beta = take((size_t)C);
        const float eps = take(1)[0];
        for (int o = 0; o < C; ++o)
        {
          // Checked before the square root; the negated comparison refuses NaN as well as zero and
          // negative sums.
          if (!(eps + var[(size_t)o] > 0.0f))
            fail("ConvNet: block " + std::to_string(i) + ", channel " + std::to_string(o) + ": the batchnorm variance ("
                 + numberText(var[(size_t)o]) + ") plus eps (" + numberText(eps) + ") must be positive");
          const float s = gamma[(size_t)o] / std::sqrt(eps + var[(size_t)o]);
          b.scale.push_back(s);
          b.loc.push_back(beta[(size_t)o] - s * mean[(size_t)o]);
        }
      }
      blocks.push_back(std::move(b));
    }
    std::vector<float> outputWeights = take((size_t)C);
    const float outputBias = take(1)[0];
    // Leftover weights are refused as well as missing ones, so the list has to match the
    // configuration exactly.
    if (pos != w.size())
      fail("Didn't touch all the weights when initializing ConvNet");
    auto model = std::make_unique<ConvNet>(std::move(blocks), C, act, std::move(outputWeights), outputBias, sr);
    // The worst-case signal check runs on the finished model, before it is handed back.
    model->requireBoundedSignal();
    return model;
  }
};
} // namespace

std::unique_ptr<ModelConfig> parseConvNet(const nlohmann::json& config, double)
{
  auto cfg = std::make_unique<ConvNetCfg>();
  objectValue(config, "ConvNet: config");
  cfg->C = intMember(config, "channels", "ConvNet: channels", 1, limits::kMaxChannels);
  const nlohmann::json& dilations = config.at("dilations");
  if (!dilations.is_array() || dilations.empty())
    fail("ConvNet: dilations must be a non-empty array of integers");
  if (dilations.size() > (size_t)limits::kMaxLayers)
    fail("ConvNet: " + std::to_string(dilations.size()) + " dilations exceed the limit of " + std::to_string(limits::kMaxLayers));
  // Each dilation is bounded alone, then the sum is checked; it is kept in 64 bits.
  std::int64_t receptiveField = 0;
  for (const auto& d : dilations)
  {
    cfg->dil.push_back(intValue(d, "ConvNet: dilation", 1, (int)limits::kMaxReceptiveField));
    receptiveField += cfg->dil.back();
  }
  if (receptiveField > limits::kMaxReceptiveField)
    fail("ConvNet: the receptive field (the sum of the dilations, " + std::to_string(receptiveField)
         + ") exceeds the limit of " + std::to_string(limits::kMaxReceptiveField));
  cfg->bn = boolMember(config, "batchnorm", "ConvNet: batchnorm");
  cfg->act = parseActivation(config.at("activation"));
  resolveSlopesPerChannel(cfg->act, cfg->C);
  // An absent or null groups is accepted; any other value must be an integer in range and equal to
  // 1.
  if (config.contains("groups") && !config["groups"].is_null()
      && intValue(config["groups"], "ConvNet: groups", 1, limits::kMaxChannels) != 1)
    fail("ConvNet: groups > 1 (grouped convolution) is not supported by this kit");
  requireMonoChannels(config, "ConvNet");
  return cfg;
}
} // namespace detail
} // namespace nam
