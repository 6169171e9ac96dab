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
  // mR is the tap count, at least 1 when the config comes from parseLinear, since receptive_field
  // has a minimum of 1.
  Linear(std::vector<float> h, float bias, double sr) : DSP(sr), mR((int)h.size()), mBias(bias)
  {
    // reversed impulse response, so that the dot product runs forward in time
    mHr.assign(h.rbegin(), h.rend());
  }
  double WorkPerSample() const override { return kScalarMultiplyAddWork * mR; }

protected:
  // Reports the bytes of the history resizeBuffers allocates (one channel, mR - 1 past samples
  // plus the chunk), so the load's memory budget can count them.
  std::uint64_t modelBufferBytes(int frames) const override { return History::bytes(1, mR - 1, frames); }
  void resizeBuffers(int frames) override
  {
    // the history survives a reset (the reference does not clear it); before the first one it is silence
    History resized;
    resized.allocate(1, mR - 1, frames);
    // Copies the last mR - 1 inputs into the new history, so resizing does not drop the past
    // samples the next outputs still need.
    if (mHist.allocated())
      std::copy(mHist.cur() - (mR - 1), mHist.cur(), resized.cur() - (mR - 1));
    mHist = std::move(resized);
  }
  void processChunk(const float* x, float* y, int n) override
  {
    float* cur = mHist.prepare(n);
    std::copy(x, x + n, cur);
    for (int t = 0; t < n; ++t)
    {
      // The mR - 1 samples before cur are earlier inputs, so w[0..mR-1] spans x[t-(mR-1)]..x[t].
      // With the reversed taps, mR = 3 and h = {a, b, c} give mHr = {c, b, a} and y[t] = c x[t-2]
      // + b x[t-1] + a x[t].
      const float* w = cur + t - (mR - 1);
      float s = 0.0f;
      for (int m = 0; m < mR; ++m)
        s += mHr[(size_t)m] * w[m];
      y[t] = mBias + s;
    }
    // Advancing after the loop lets the next chunk read this chunk's inputs as its history.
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
    // The weights are the R taps, then one bias if bias is set: R = 4 with a bias needs 5 values.
    if (w.size() != (size_t)R + (bias ? 1 : 0))
      fail("Params vector does not match expected size based on architecture parameters");
    std::vector<float> h(w.begin(), w.begin() + R);
    return std::make_unique<Linear>(std::move(h), bias ? w[(size_t)R] : 0.0f, sr);
  }
};
} // namespace

std::unique_ptr<ModelConfig> parseLinear(const nlohmann::json& config, double)
{
  auto cfg = std::make_unique<LinearCfg>();
  objectValue(config, "Linear: config");
  cfg->R = intMember(config, "receptive_field", "Linear: receptive_field", 1, (int)limits::kMaxReceptiveField);
  cfg->bias = boolMember(config, "bias", "Linear: bias");
  // The implementation name is only checked, case-insensitively, against the accepted list. It is
  // not stored, so every accepted name runs the same direct loop.
  if (config.contains("implementation") && !config["implementation"].is_null())
  {
    std::string v = stringValue(config["implementation"], "Linear: implementation"), l = v;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    static const char* ok[] = {"auto", "direct", "legacy", "old", "fft", "partitioned_fft", "partitioned-fft"};
    if (std::find_if(std::begin(ok), std::end(ok), [&](const char* s) { return l == s; }) == std::end(ok))
      fail("Unsupported Linear implementation: " + v);
  }
  requireMonoChannels(config, "Linear");
  return cfg;
}
} // namespace detail
} // namespace nam
