// Linear (format note section 4): y[t] = bias + sum_m h[m] x[t - m].
#include <algorithm>
#include <cctype>

#include "Buffers.h"
#include "Internal.h"
#include "nam/DSP.h"

namespace nam
{
namespace detail
{
namespace
{
class Linear : public DSP
{
public:
  Linear(std::vector<float> h, float bias, double sr) : DSP(sr), mR((int)h.size()), mBias(bias)
  {
    // reversed impulse response, so that the dot product runs forward in time
    mHr.assign(h.rbegin(), h.rend());
    mHist.allocate(1, mR - 1, kDefaultMaxBufferSize);
  }
  std::uint64_t bufferBytes(int n) const { return 2 * sizeof(float) * (std::uint64_t)n + History::bytes(1, mR - 1, n); }
  void SetMaxBufferSize(int n) override
  {
    n = std::max(n, 1);
    requireBufferBudget(bufferBytes(std::min(n, kMaxChunkFrames)), n);
    allocateBuffers(
      [&] {
        // the history survives a reset (the reference does not clear it)
        std::vector<float> keep(mHist.cur() - (mR - 1), mHist.cur());
        DSP::SetMaxBufferSize(n);
        History resized;
        resized.allocate(1, mR - 1, mChunkFrames);
        std::copy(keep.begin(), keep.end(), resized.cur() - (mR - 1));
        mHist = std::move(resized);
      },
      [&] { mMaxBufferSize = 0; });
  }

protected:
  void processChunk(const float* x, float* y, int n) override
  {
    float* cur = mHist.prepare(n);
    std::copy(x, x + n, cur);
    for (int t = 0; t < n; ++t)
    {
      const float* w = cur + t - (mR - 1);
      float s = 0.0f;
      for (int m = 0; m < mR; ++m)
        s += mHr[(size_t)m] * w[m];
      y[t] = mBias + s;
    }
    mHist.advance(n);
  }

private:
  int mR;
  float mBias;
  std::vector<float> mHr;
  History mHist;
};

struct LinearCfg : ModelConfig
{
  int R = 0;
  bool bias = false;
  std::unique_ptr<DSP> create(std::vector<float> w, double sr) override
  {
    if (w.size() != (size_t)R + (bias ? 1 : 0))
      fail("Params vector does not match expected size based on architecture parameters");
    std::vector<float> h(w.begin(), w.begin() + R);
    auto model = std::make_unique<Linear>(std::move(h), bias ? w[(size_t)R] : 0.0f, sr);
    requireBufferBudget(model->bufferBytes(1), 1);
    return model;
  }
};
} // namespace

std::unique_ptr<ModelConfig> parseLinear(const nlohmann::json& config, double)
{
  auto cfg = std::make_unique<LinearCfg>();
  cfg->R = intMember(config, "receptive_field", "Linear: receptive_field", 1, (int)limits::kMaxReceptiveField);
  cfg->bias = config.at("bias").get<bool>();
  if (config.contains("implementation") && !config["implementation"].is_null())
  {
    std::string v = config["implementation"].get<std::string>(), l = v;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    static const char* ok[] = {"auto", "direct", "legacy", "old", "fft", "partitioned_fft", "partitioned-fft"};
    if (std::find_if(std::begin(ok), std::end(ok), [&](const char* s) { return l == s; }) == std::end(ok))
      fail("Unsupported Linear implementation: " + v);
  }
  for (const char* k : {"in_channels", "out_channels"})
    if (config.contains(k) && !config[k].is_null()
        && intValue(config[k], std::string("Linear: ") + k, 1, limits::kMaxChannels) != 1)
      fail(std::string("Linear: ") + k + " other than 1 is not supported by this kit");
  return cfg;
}
} // namespace detail
} // namespace nam
