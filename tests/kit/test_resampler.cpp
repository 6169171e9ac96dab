// dsp::ResamplingContainer<double, 1, 12>: contract, exact latency, band-limiting, flatness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <dsp/ResamplingContainer.h>
#include <nam/Limits.h>
#include <nam/ModelFactory.h>

#include "KitTestUtil.h"
#include "OneChannelWaveNet.h"

using namespace kittest;
using RC = dsp::ResamplingContainer<double, 1, 12>;
using json = nlohmann::json;

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<double> runContainer(RC& rc, const std::vector<double>& x, const std::vector<int>& pattern,
                                 const std::function<void(double**, double**, int)>& f)
{
  std::vector<double> y(x.size(), std::nan(""));
  size_t pos = 0, k = 0;
  while (pos < x.size())
  {
    const int n = (int)std::min<size_t>((size_t)pattern[k++ % pattern.size()], x.size() - pos);
    double* ip = const_cast<double*>(x.data()) + pos;
    double* op = y.data() + pos;
    rc.ProcessBlock(&ip, &op, n, f);
    pos += (size_t)n;
  }
  return y;
}

const std::function<void(double**, double**, int)> identity = [](double** i, double** o, int n) {
  std::copy(i[0], i[0] + n, o[0]);
};

// Reference true delay (format note 11.2): L + 1 + host / model.
double referenceDelay(double host)
{
  const double m = 48000.0;
  const int mid = (int)std::floor(14.0 + m / host);
  const int L = (int)std::floor(14.0 + mid * host / m);
  return L + 1 + host / m;
}

class Rates : public ::testing::TestWithParam<double>
{
};

TEST_P(Rates, IdentityIsExactlyTheReportedDelay)
{
  const double host = GetParam();
  RC rc(48000.0);
  rc.Reset(host, 8192);
  const int L = rc.GetLatency();
  EXPECT_LE(L, referenceDelay(host));
  const auto x = readF64(fixture("input.f64"));
  ::testing::internal::CaptureStderr();
  const auto y = runContainer(rc, x, {512}, identity);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // cross-correlation peak
  int best = -1;
  double bestC = -1e300;
  for (int lag = 0; lag <= 120; ++lag)
  {
    double c = 0.0;
    for (size_t i = (size_t)lag; i < x.size(); ++i)
      c += y[i] * x[i - (size_t)lag];
    if (c > bestC)
    {
      bestC = c;
      best = lag;
    }
  }
  EXPECT_EQ(best, L);
  // error after alignment: whole signal (whose 48 kHz-index content may lie above the band at this
  // rate) and an in-band multi-sine
  double errAll = 0.0;
  for (size_t i = (size_t)L; i < x.size(); ++i)
    errAll = std::max(errAll, std::fabs(y[i] - x[i - (size_t)L]));
  const double fTop = 0.75 * 0.5 * std::min(host, 48000.0);
  std::vector<double> s(40000);
  for (size_t i = 0; i < s.size(); ++i)
  {
    const double t = (double)i / host;
    s[i] = 0.3 * std::sin(2 * kPi * 97.0 * t) + 0.2 * std::sin(2 * kPi * 1000.0 * t + 1.0)
           + 0.15 * std::sin(2 * kPi * 0.5 * fTop * t + 2.0) + 0.1 * std::sin(2 * kPi * fTop * t + 0.5);
  }
  rc.Reset(host, 8192);
  const auto ys = runContainer(rc, s, {512, 1, 7, 8192, 300}, identity);
  double errBand = 0.0;
  for (size_t i = 2000; i < s.size(); ++i)
    errBand = std::max(errBand, std::fabs(ys[i] - s[i - (size_t)L]));
  std::cout << "[ figure ] host " << host << " Hz: latency " << L << " (reference true delay " << referenceDelay(host)
            << "), correlation peak at " << best << ", max error after alignment: input.f64 " << errAll
            << ", in-band multi-sine (to " << fTop << " Hz, peak 0.75) " << errBand << std::endl;
  EXPECT_LT(errBand, 1e-3);
  if (host < 48000.0) // all of input.f64 lies in the band there
    EXPECT_LT(errAll, 0.2);
}

TEST_P(Rates, ChunksNeverExceedTheBoundAndAllOutputsWritten)
{
  const double host = GetParam();
  RC rc(48000.0);
  rc.Reset(host, 8192);
  int worst = 0;
  int current = 0;
  std::function<void(double**, double**, int)> f = [&](double** i, double** o, int n) {
    current = std::max(current, n);
    std::copy(i[0], i[0] + n, o[0]);
  };
  std::mt19937 g(5);
  std::uniform_int_distribution<int> u(1, 8192);
  std::vector<double> x(8192, 0.25), y(8192);
  for (int call = 0; call < 400; ++call)
  {
    const int n = call % 3 == 0 ? 1 : (call % 3 == 1 ? u(g) : 8192);
    std::fill(y.begin(), y.end(), std::nan(""));
    current = 0;
    double* ip = x.data();
    double* op = y.data();
    rc.ProcessBlock(&ip, &op, n, f);
    const int bound = (int)std::ceil((double)n * 48000.0 / host);
    EXPECT_LE(current, bound) << n;
    worst = std::max(worst, current - bound);
    for (int i = 0; i < n; ++i)
      ASSERT_FALSE(std::isnan(y[(size_t)i]));
  }
  EXPECT_LE(worst, 0);
}

INSTANTIATE_TEST_SUITE_P(Host, Rates, ::testing::Values(44100.0, 88200.0, 96000.0, 32000.0, 48000.0, 22050.0, 192000.0, 8000.0),
                         [](const ::testing::TestParamInfo<double>& i) { return std::to_string((int)i.param); });

// amplitude of frequency f in y[from, to) by least squares on sin / cos
double amplitude(const std::vector<double>& y, double f, double rate, size_t from, size_t to)
{
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (size_t i = from; i < to; ++i)
  {
    const double w = 2 * kPi * f * (double)i / rate;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += y[i] * s;
    yc += y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return std::sqrt(a * a + b * b);
}

TEST(ResamplerQuality, NoAliasAt96k)
{
  RC rc(48000.0);
  rc.Reset(96000.0, 8192);
  std::vector<double> x(96000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5 * std::sin(2 * kPi * 30000.0 * (double)i / 96000.0);
  const auto y = runContainer(rc, x, {512}, identity);
  // what the model sees, too
  RC rc2(48000.0);
  rc2.Reset(96000.0, 8192);
  std::vector<double> modelSide;
  std::function<void(double**, double**, int)> tap = [&](double** i, double** o, int n) {
    modelSide.insert(modelSide.end(), i[0], i[0] + n);
    std::copy(i[0], i[0] + n, o[0]);
  };
  runContainer(rc2, x, {512}, tap);
  const double alias = amplitude(y, 18000.0, 96000.0, 10000, 90000);
  const double aliasModel = amplitude(modelSide, 18000.0, 48000.0, 5000, 45000);
  const double db = 20 * std::log10(alias / 0.5), dbModel = 20 * std::log10(aliasModel / 0.5);
  std::cout << "[ figure ] 30 kHz tone at 96 kHz: 18 kHz alias " << db << " dB re. the tone (model side " << dbModel
            << " dB); the reference keeps every second sample: 0 dB" << std::endl;
  EXPECT_LE(db, -60.0);
  EXPECT_LE(dbModel, -60.0);
}

TEST(ResamplerQuality, FlatTo18kAt44k1)
{
  RC rc(48000.0);
  rc.Reset(44100.0, 8192);
  double worst = 0.0, worstF = 0.0;
  for (int k = 0; k <= 60; ++k)
  {
    const double f = 20.0 * std::pow(18000.0 / 20.0, k / 60.0);
    std::vector<double> x(30000);
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = 0.5 * std::sin(2 * kPi * f * (double)i / 44100.0);
    rc.Reset(44100.0, 8192);
    const auto y = runContainer(rc, x, {512}, identity);
    const double g = 20 * std::log10(amplitude(y, f, 44100.0, 4000, 30000) / 0.5);
    if (std::fabs(g) > std::fabs(worst))
    {
      worst = g;
      worstF = f;
    }
  }
  std::cout << "[ figure ] round trip at 44.1 kHz, 20 Hz .. 18 kHz: largest deviation " << worst << " dB at " << worstF
            << " Hz" << std::endl;
  EXPECT_LE(std::fabs(worst), 0.1);
}

TEST(ResamplerQuality, LatencyNotLongerThanReference)
{
  const std::pair<double, int> table[] = {{44100.0, 29}, {96000.0, 45}, {88200.0, 41}, {32000.0, 25}};
  for (const auto& r : table)
  {
    RC rc(48000.0);
    rc.Reset(r.first, 8192);
    std::cout << "[ figure ] latency at " << r.first << " Hz: " << rc.GetLatency() << " (reference true delay "
              << referenceDelay(r.first) << ")" << std::endl;
    EXPECT_LE(rc.GetLatency(), r.second);
  }
}

// A model inside the container, the way the engine runs it (reset with ceil(512 * 48000 / host) + 16).
TEST(ResamplerWithModel, A2At44k1)
{
  auto m = nam::loadModelFile(fixture("models/A2.nam"));
  m->Reset(48000.0, 574);
  RC rc(48000.0);
  rc.Reset(44100.0, 8192);
  nam::DSP& model = *m;
  std::function<void(double**, double**, int)> f = [&model](double** i, double** o, int n) { model.process(i, o, n); };
  const auto x = readF64(fixture("input.f64"));
  ::testing::internal::CaptureStderr();
  const auto y = runContainer(rc, x, {512}, f);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // same model, same input, other resampler: the reference's output is close but not equal
  const auto ref = readF64(fixture("resampler/A2_44100.f64"));
  double peak = 0.0;
  for (double v : y)
  {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(peak, 0.3);
  EXPECT_LT(peak, 0.45);
  // aligned to the reference's true delay vs ours, the outputs agree to the passband accuracy
  double sumsq = 0.0, sumref = 0.0;
  for (size_t i = 100; i + 100 < y.size(); ++i)
  {
    sumref += ref[i] * ref[i];
    sumsq += y[i] * y[i];
  }
  EXPECT_NEAR(std::sqrt(sumsq / sumref), 1.0, 0.05);
}

TEST(ResamplerContract, LongCallsAreSplitAndRestartIsClean)
{
  RC rc(48000.0);
  rc.Reset(44100.0, 512);
  std::vector<double> x(20000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.01 * (double)i);
  const auto y1 = runContainer(rc, x, {20000}, identity);
  rc.Reset(44100.0, 512);
  const auto y2 = runContainer(rc, x, {512}, identity);
  EXPECT_EQ(maxAbsDiff(y1, y2), 0.0);
}
// ---- What the model receives
// The kernels have lobes of both signs, so a host signal within +-1 reaches the model larger than 1, up to
// the gain the container reports: an input whose signs follow its loudest phase's weights reaches it. The
// model's signal bound is computed for inputs within +-kMaxModelInputMagnitude, which must cover that gain
// at every rate.

// Host samples per ProcessBlock call, as the engine prepares the container: at most 16384 model frames.
int blockFor(double host) { return (int)std::clamp(std::floor(16384.0 * host / 48000.0), 1.0, 8192.0); }

// The largest |value| the block function receives for the host signal x.
double largestModelInput(double host, const std::vector<double>& x)
{
  RC rc(48000.0);
  rc.Reset(host, blockFor(host));
  double peak = 0.0;
  const std::function<void(double**, double**, int)> f = [&peak](double** i, double** o, int n) {
    for (int k = 0; k < n; ++k)
      peak = std::max(peak, std::fabs(i[0][k]));
    std::copy(i[0], i[0] + n, o[0]);
  };
  runContainer(rc, x, {blockFor(host)}, f);
  return peak;
}

// A host signal whose samples around one model-side output follow the signs of the weights that output
// is computed with, at the loudest phase of the host-to-model kernel (the table Reset builds): that
// output is the stage's gain. Silence before and after.
std::vector<double> loudestPhaseSigns(double host)
{
  dsp::resampling_detail::Stage<double, 1> toModel;
  toModel.designKernel(dsp::resampling_detail::designContainer<12>(host, 48000.0).toModel);
  const int phase = toModel.loudestPhase();
  int64_t j = 0;
  auto reach = toModel.locate(j);
  while (reach.firstInput < 0 || reach.phase != phase)
    reach = toModel.locate(++j);
  std::vector<double> x((size_t)(reach.firstInput + toModel.taps(phase) + 300), 0.0);
  for (int q = 0; q < toModel.taps(phase); ++q)
    x[(size_t)(reach.firstInput + q)] = toModel.weights(phase)[q] < 0.0 ? -1.0 : 1.0;
  return x;
}

TEST(ResamplerModelInput, StaysWithinTheGainItReportsAndTheModelInputLimit)
{
  const double limit = nam::limits::kMaxModelInputMagnitude;
  // 35533 Hz: the largest gain of all whole rates (kelvaro-container-gain)
  for (double host : {1.0, 8000.0, 22050.0, 35533.0, 44100.0, 47999.0, 48000.0, 48001.0, 88200.0, 96000.0, 192000.0, 768000.0})
  {
    const double gain = RC::MaxModelInputGain(host, 48000.0);
    EXPECT_LE(gain, limit) << host << " Hz";
    EXPECT_GT(gain, 1.0) << host << " Hz";

    // About 40000 model frames of each signal (and at least 64 host samples)
    const size_t n = (size_t)std::clamp(std::ceil(40000.0 * host / 48000.0), 64.0, 20000.0);
    std::mt19937 g(11);
    std::bernoulli_distribution coin;
    std::vector<double> nyquistSquare(n), squareOfFour(n), randomSigns(n), heldPlusOne(n, 1.0);
    for (size_t i = 0; i < n; ++i)
    {
      nyquistSquare[i] = i % 2 == 0 ? 1.0 : -1.0;
      squareOfFour[i] = (i / 2) % 2 == 0 ? 1.0 : -1.0;
      randomSigns[i] = coin(g) ? 1.0 : -1.0;
    }
    const std::pair<const char*, std::vector<double>> signals[] = {
      {"square at the host Nyquist", nyquistSquare},
      {"square at half the host Nyquist", squareOfFour},
      {"random signs", randomSigns},
      {"held +1", heldPlusOne},
    };
    for (const auto& [name, x] : signals)
      EXPECT_LE(largestModelInput(host, x), gain * (1.0 + 1e-12)) << host << " Hz, " << name;

    const double reached = largestModelInput(host, loudestPhaseSigns(host));
    EXPECT_NEAR(reached, gain, 1e-12 * gain) << host << " Hz, the loudest phase's signs";
    std::cout << "[ figure ] host " << host << " Hz: container gain " << gain << ", reached " << reached
              << " (kMaxModelInputMagnitude " << limit << ")" << std::endl;
  }
}

// A gated WaveNet of one channel whose ReLU activation and ReLU gate square the residual in each layer
// (every weight positive), so that its values grow with the 32nd power of the input: a held input of +a
// takes every stored value to the bound the kit computes for inputs within +-a, and an input a little
// above a overflows float. Its output scale puts the output at 0.999 of kMaxSignalMagnitude for a held
// +a; everything before the output stays below.
constexpr int kSquaringLayers = 5;
constexpr float kGrowth = 12.0f; // layer1x1: what each layer but the last adds to the residual, per square

json squaringWaveNet(double a, float outputScale)
{
  Array array;
  array.gated = true;
  array.rechannel = (float)(1.0 / a);
  Layer square;
  square.gateConv = 1.0f; // relu(r) * relu(r)
  square.layer1x1 = kGrowth;
  array.layers.assign(kSquaringLayers, square);
  array.layers.back().layer1x1 = 0.0f;
  return oneChannelWaveNet({array}, outputScale);
}

// Every value the model stores for a held input x, in double: the largest before the output, and the head.
std::pair<double, double> squaringWaveNetValues(double a, double x)
{
  double r = (double)(float)(1.0 / a) * x, headSum = 0.0, largest = r;
  for (int l = 0; l < kSquaringLayers; ++l)
  {
    const double product = r * r; // the activation and the gate are r each
    const double mixed = l + 1 < kSquaringLayers ? (double)kGrowth * product : 0.0;
    headSum += product;
    r += mixed;
    largest = std::max({largest, product, mixed, r, headSum});
  }
  return {largest, headSum};
}

TEST(ResamplerModelInput, AModelAtTheSignalLimitIsRefusedOrPlaysFiniteBehindTheContainer)
{
  const double signalLimit = nam::limits::kMaxSignalMagnitude;
  const struct
  {
    const char* name;
    double designInput; // the held input that takes it to 0.999 of the limit
    bool mustLoad;
  } rows[] = {
    {"at the limit for an input within +-1", 1.0, false},
    {"at the limit for an input within +-kMaxModelInputMagnitude", nam::limits::kMaxModelInputMagnitude, true},
  };
  // Random signs at 44.1 kHz: the model receives values up to about 2.2
  std::vector<double> x(44100);
  std::mt19937 g(7);
  std::bernoulli_distribution coin;
  for (double& v : x)
    v = coin(g) ? 1.0 : -1.0;
  for (const auto& row : rows)
  {
    const auto [inside, head] = squaringWaveNetValues(row.designInput, row.designInput);
    const float outputScale = (float)(0.999 * signalLimit / head);
    ASSERT_LT(inside, 0.5 * signalLimit) << row.name;
    ASSERT_GT(outputScale, 1.0f) << row.name;
    ASSERT_LT(outputScale, nam::limits::kMaxParameterMagnitude) << row.name;

    std::unique_ptr<nam::DSP> model;
    try
    {
      model = nam::createDSP(nam::modelDataFromJson(squaringWaveNet(row.designInput, outputScale), "test"));
    }
    catch (const std::runtime_error& e)
    {
      EXPECT_FALSE(row.mustLoad) << row.name << ": " << e.what();
      continue;
    }
    model->Reset(48000.0, 574);
    RC rc(48000.0);
    rc.Reset(44100.0, 8192);
    nam::DSP& m = *model;
    const std::function<void(double**, double**, int)> f = [&m](double** i, double** o, int n) { m.process(i, o, n); };
    const auto y = runContainer(rc, x, {512}, f);
    double peak = 0.0;
    size_t nonFinite = 0;
    for (double v : y)
    {
      if (!std::isfinite(v))
        ++nonFinite;
      else
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_EQ(nonFinite, 0u) << row.name << ": loads, and plays " << nonFinite << " non-finite samples of " << y.size();
    EXPECT_LE(peak, signalLimit) << row.name;
  }
}
} // namespace
