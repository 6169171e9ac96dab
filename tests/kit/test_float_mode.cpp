// The kit computes with subnormals flushed to zero whatever mode its caller runs in, and hands the
// caller's own floating-point mode back from every entry point, also when an exception leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <dsp/ResamplingContainer.h>
#include <dsp/ScopedFlushDenormals.h>
#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

#include "../common/SyntheticModels.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define KIT_TEST_MXCSR 1
#endif

namespace
{
using json = nlohmann::json;
using RC = dsp::ResamplingContainer<double, 1, 12>;

constexpr bool kFlushes = dsp::ScopedFlushDenormals::kFlushesOnThisTarget;

// 1e-20 squared is 1e-40, below float's smallest normal: zero exactly when the mode flushes. Through
// volatiles, so that the compiler cannot fold it in its own mode.
bool subnormalsFlushed()
{
  volatile float a = 1e-20f, b = 1e-20f;
  const float product = a * b;
  return product == 0.0f;
}

// A model that reports, for each piece it computes, whether it ran flushed; it can also fail there.
class FlushProbe final : public nam::DSP
{
public:
  explicit FlushProbe(bool throws = false) : DSP(48000.0), mThrows(throws) {}
  std::int64_t PrewarmSamples() const override { return 16; }
  int chunks = 0, unflushedChunks = 0;

protected:
  void processChunk(const float*, float* y, int n) override
  {
    ++chunks;
    if (!subnormalsFlushed())
      ++unflushedChunks;
    if (mThrows)
      throw std::runtime_error("probe failure");
    std::fill(y, y + n, 0.0f);
  }

private:
  bool mThrows;
};

std::unique_ptr<nam::DSP> build(const json& file) { return nam::createDSP(nam::modelDataFromJson(file, "test")); }

// y = h * x + bias, one tap.
json oneTapLinear(float h, float bias)
{
  return synth::record("Linear", {{"receptive_field", 1}, {"bias", true}}, json::array({h, bias}));
}

// A WaveNet whose resting state after a prewarm holds a normal value made from a subnormal one: the
// first layer's subnormal bias, amplified by its layer1x1, reaches the second layer's history. Computed
// flushed, that history is silence and the model then plays exactly 0 for silence; computed in the
// default mode, the history holds 1e-34 and the first output sample after the prewarm is 1e-29.
json restingStateFromSubnormal()
{
  const json layers = json::array({{{"input_size", 1}, {"condition_size", 1}, {"channels", 1}, {"dilations", {1, 1}},
                                    {"kernel_size", 2}, {"activation", "Hardtanh"}, {"gated", false},
                                    {"head_size", 1}, {"head_bias", true}}});
  // rechannel; per layer: taps (delayed, current), bias, input mixin, layer1x1 weight and bias; head
  // weight and bias; head scale
  const json weights = json::array({1.0f,                              //
                                    0.0f, 0.0f, 1e-39f, 0.0f, 1e5f, 0.0f, // layer 1
                                    1e5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,   // layer 2
                                    1.0f, 0.0f, 1.0f});
  return synth::record("WaveNet", {{"layers", layers}, {"head_scale", 1.0}}, weights);
}

double firstSampleOfSilence(nam::DSP& model)
{
  std::vector<double> x(8, 0.0), y(8, -1.0);
  double* in = x.data();
  double* out = y.data();
  model.process(&in, &out, (int)x.size());
  return y[0];
}

TEST(FloatMode, EveryEntryPointOfTheBaseModelRunsFlushed)
{
  if (!kFlushes)
    GTEST_SKIP() << "no flush-to-zero control on this target";
  ASSERT_FALSE(subnormalsFlushed()) << "the test runs in the CPU's default mode";
  FlushProbe probe;
  std::vector<double> x(100, 0.5), y(100);
  double* in = x.data();
  double* out = y.data();
  const struct
  {
    const char* entry;
    std::function<void()> call;
  } entries[] = {{"Reset, with its prewarm", [&] { probe.Reset(48000.0, 64); }},
                 {"prewarm", [&] { probe.prewarm(); }},
                 {"process", [&] { probe.process(&in, &out, (int)x.size()); }}};
  for (const auto& e : entries)
  {
    SCOPED_TRACE(e.entry);
    const int before = probe.chunks;
    e.call();
    EXPECT_GT(probe.chunks, before);
    EXPECT_EQ(probe.unflushedChunks, 0);
    EXPECT_FALSE(subnormalsFlushed()) << "the caller's mode is back";
  }
}

TEST(FloatMode, SubnormalResultsPlayAsZero)
{
  if (!kFlushes)
    GTEST_SKIP() << "no flush-to-zero control on this target";
  const struct
  {
    const char* name;
    float h, bias;
    double input;
  } cases[] = {
    {"product of two normals below the normal range", 1e-20f, 0.0f, 1e-20},
    {"subnormal weight", 1e-39f, 0.0f, 0.5},
    {"subnormal bias", 0.0f, 1e-39f, 0.5},
  };
  for (const auto& c : cases)
    for (bool inContainer : {false, true})
    {
      SCOPED_TRACE(std::string(c.name) + (inContainer ? ", in a container" : ""));
      const json linear = oneTapLinear(c.h, c.bias);
      auto model = build(inContainer ? synth::container({linear}) : linear);
      model->Reset(48000.0, 64);
      std::vector<double> x(64, c.input), y(64, -1.0);
      double* in = x.data();
      double* out = y.data();
      model->process(&in, &out, (int)x.size());
      EXPECT_EQ(std::count(y.begin(), y.end(), 0.0), (long)y.size());
    }
}

TEST(FloatMode, PrewarmComputesTheRestingStateFlushed)
{
  if (!kFlushes)
    GTEST_SKIP() << "no flush-to-zero control on this target";
  const struct
  {
    const char* name;
    bool inContainer, prewarmOnReset;
  } cases[] = {
    {"Reset's prewarm", false, true},
    {"prewarm called after a Reset without one", false, false},
    {"Reset's prewarm, in a container", true, true},
    {"prewarm called on a container", true, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const json wavenet = restingStateFromSubnormal();
    auto model = build(c.inContainer ? synth::container({wavenet}) : wavenet);
    model->SetPrewarmOnReset(c.prewarmOnReset);
    model->Reset(48000.0, 64);
    if (!c.prewarmOnReset)
      model->prewarm();
    EXPECT_EQ(firstSampleOfSilence(*model), 0.0);
  }
}

TEST(FloatMode, ResamplingContainerRunsItsFiltersAndTheBlockFunctionFlushed)
{
  if (!kFlushes)
    GTEST_SKIP() << "no flush-to-zero control on this target";
  RC rc(48000.0);
  rc.Reset(44100.0, 512);
  int calls = 0, unflushedCalls = 0;
  const std::function<void(double**, double**, int)> f = [&](double** i, double** o, int n) {
    ++calls;
    if (!subnormalsFlushed())
      ++unflushedCalls;
    std::copy(i[0], i[0] + n, o[0]);
  };
  // double's subnormals: the interpolation of a constant 1e-310 is subnormal throughout
  std::vector<double> x(2048, 1e-310), y(2048, -1.0);
  for (size_t pos = 0; pos < x.size(); pos += 512)
  {
    double* in = x.data() + pos;
    double* out = y.data() + pos;
    rc.ProcessBlock(&in, &out, 512, f);
  }
  EXPECT_GT(calls, 0);
  EXPECT_EQ(unflushedCalls, 0);
  EXPECT_EQ(std::count(y.begin(), y.end(), 0.0), (long)y.size());
}

#if defined(KIT_TEST_MXCSR)
constexpr unsigned kFtz = 1u << 15, kDaz = 1u << 6, kExceptionFlags = 0x3Fu, kRoundTowardZero = 3u << 13;

// The caller's mode: everything in MXCSR but the sticky exception flags, which the kit's arithmetic
// may raise like any other.
unsigned controlBits() { return _mm_getcsr() & ~kExceptionFlags; }

// Puts the test in a caller's mode with the given flush and rounding bits, and back to its own afterwards.
class CallerMode
{
public:
  explicit CallerMode(unsigned bits) : mSaved(_mm_getcsr())
  {
    _mm_setcsr((mSaved & ~(kFtz | kDaz | kRoundTowardZero)) | bits);
  }
  ~CallerMode() { _mm_setcsr(mSaved); }

private:
  unsigned mSaved;
};

TEST(FloatMode, CallersGetTheirOwnModeBackFromEveryEntryPoint)
{
  auto linear = build(oneTapLinear(1e-20f, 0.0f));
  auto wavenet = build(restingStateFromSubnormal());
  auto container = build(synth::container({restingStateFromSubnormal()}));
  linear->Reset(48000.0, 512);
  FlushProbe probe;
  FlushProbe failingPrewarm(true), failingProcess(true);
  failingProcess.SetPrewarmOnReset(false);
  failingProcess.Reset(48000.0, 512);
  RC rc(48000.0);
  rc.Reset(96000.0, 512);
  std::vector<double> x(512, 1e-20), y(512);
  double* in = x.data();
  double* out = y.data();
  const std::function<void(double**, double**, int)> playLinear = [&](double** i, double** o, int n) {
    linear->process(i, o, n);
  };
  const std::function<void(double**, double**, int)> fail = [](double**, double**, int) {
    throw std::runtime_error("block function failure");
  };
  const struct
  {
    const char* entry;
    std::function<void()> call;
  } entries[] = {
    {"DSP::Reset", [&] { probe.Reset(48000.0, 64); }},
    {"DSP::prewarm", [&] { probe.prewarm(); }},
    {"DSP::process", [&] { probe.process(&in, &out, 512); }},
    {"Linear process", [&] { linear->process(&in, &out, 512); }},
    {"WaveNet Reset", [&] { wavenet->Reset(48000.0, 64); }},
    {"WaveNet prewarm", [&] { wavenet->prewarm(); }},
    {"WaveNet process", [&] { wavenet->process(&in, &out, 512); }},
    {"SlimmableContainer Reset", [&] { container->Reset(48000.0, 64); }},
    {"SlimmableContainer prewarm", [&] { container->prewarm(); }},
    {"SlimmableContainer process", [&] { container->process(&in, &out, 512); }},
    {"ResamplingContainer::ProcessBlock", [&] { rc.ProcessBlock(&in, &out, 512, playLinear); }},
    {"Reset left by an exception", [&] { EXPECT_THROW(failingPrewarm.Reset(48000.0, 64), std::runtime_error); }},
    {"process left by an exception", [&] { EXPECT_THROW(failingProcess.process(&in, &out, 512), std::runtime_error); }},
    {"ProcessBlock left by an exception", [&] { EXPECT_THROW(rc.ProcessBlock(&in, &out, 512, fail), std::runtime_error); }},
  };
  const struct
  {
    const char* name;
    unsigned bits;
  } modes[] = {{"default mode", 0u},
               {"FTZ only", kFtz},
               {"DAZ only", kDaz},
               {"FTZ and DAZ", kFtz | kDaz},
               {"rounding toward zero", kRoundTowardZero}};
  for (const auto& m : modes)
  {
    const CallerMode caller(m.bits);
    const unsigned before = controlBits();
    for (const auto& e : entries)
    {
      SCOPED_TRACE(std::string(m.name) + ", " + e.entry);
      e.call();
      EXPECT_EQ(controlBits(), before);
    }
  }
}
#endif
} // namespace
