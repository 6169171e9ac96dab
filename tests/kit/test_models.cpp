// Architectures on synthetic models against a plain double-precision evaluator written from the format
// note (sections 3 to 8), plus the refusals of unsupported features.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <nam/ModelFactory.h>
#include <nam/SlimmableContainer.h>

#include "../common/SyntheticModels.h"
#include "KitTestUtil.h"

using json = nlohmann::json;
using namespace kittest;

namespace
{
// Uniform weights in [-scale, scale) from a seeded generator, so every run of a test builds the
// same model, and the plain evaluator reads the very vector the model was built from.
std::vector<float> randomWeights(size_t n, unsigned seed, float scale = 0.3f)
{
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-scale, scale);
  std::vector<float> w(n);
  for (auto& x : w)
    x = u(g);
  return w;
}

// A sine of amplitude 0.5 whose frequency rises with i, plus Gaussian noise of deviation 0.3 in
// every third stretch of 700 samples (700 to 1399, 2800 to 3499, ...). Each value is rounded
// through float, so the evaluator sees exactly what a float model receives.
std::vector<double> testSignal(size_t n, unsigned seed = 7)
{
  std::mt19937 g(seed);
  std::normal_distribution<double> nd(0.0, 0.3);
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = (double)(float)(0.5 * std::sin(0.01 * (double)i * (1.0 + (double)i / 4000.0)) + ((i / 700) % 3 == 1 ? nd(g) : 0.0));
  return x;
}

// Reference activations by name; `slope` is used only by LeakyReLU and PReLU. An unknown name
// throws, so a spec naming an activation this evaluator lacks fails the test instead of comparing
// against nothing.
double act(const std::string& name, double x, double slope = 0.01)
{
  if (name == "Tanh")
    return std::tanh(x);
  if (name == "LeakyReLU" || name == "PReLU")
    return x > 0 ? x : slope * x;
  if (name == "ReLU")
    return x > 0 ? x : 0.0;
  if (name == "Sigmoid")
    return 1.0 / (1.0 + std::exp(-x));
  if (name == "Hardtanh")
    return std::min(1.0, std::max(-1.0, x));
  if (name == "SiLU")
    return x / (1.0 + std::exp(-x));
  if (name == "Softsign")
    return x / (1.0 + std::fabs(x));
  // Hardswish clamps x + 3 to [0, 6]: x = 1 gives 1 * 4 / 6 ≈ 0.667, and x ≤ -3 gives 0.
  if (name == "Hardswish")
    return x * std::min(std::max(x + 3.0, 0.0), 6.0) / 6.0;
  throw std::runtime_error("act " + name);
}

// ------------------------------------------------------------------------------------------ WaveNet
struct LayerSpec
{
  // K is written as the layer's kernel_sizes entry and d as its dilations entry.
  int K, d;
  // A gated layer's convolution has 2B rows: the first B go through `act`, the next B through
  // `sec`, and the two are multiplied.
  bool gated;
  // `sec` is read only when `gated` is set; an ungated layer writes null as its secondary
  // activation.
  std::string act, sec;
  std::vector<double> slopes = {}, gateSlopes = {}; // PReLU lists of the activation and the gate
};

// The slope on `channel`: a PReLU list's entry for it (the list repeats over the channels), else the
// LeakyReLU slope these files write.
double slopeOn(const std::vector<double>& slopes, int channel)
{
  // With the list {0.3, -0.2}, channel 3 takes entry 3 % 2 = 1, which is -0.2. The empty default
  // of 0.05 matches the negative_slope that activationJson writes for LeakyReLU.
  return slopes.empty() ? 0.05 : slopes[(size_t)channel % slopes.size()];
}

// PReLU becomes an object with its per-channel list, LeakyReLU an object with slope 0.05, and
// every other name a plain string.
json activationJson(const std::string& name, const std::vector<double>& slopes)
{
  if (name == "PReLU")
    return {{"type", "PReLU"}, {"negative_slopes", slopes}};
  return name == "LeakyReLU" ? json{{"type", "LeakyReLU"}, {"negative_slope", 0.05}} : json(name);
}
// One layer array's shape. inSize is the width of the array's input, C its channels, B its
// bottleneck, Hs, Kh and dh the head's outputs, kernel and dilation. h1x1Out is the head1x1's row
// count when it is active. headObject chooses the "head" object over the legacy head_size and
// head_bias keys.
struct ArraySpec
{
  int inSize, C, B;
  std::vector<LayerSpec> layers;
  int Hs, Kh, dh;
  bool headBias, l1x1, h1x1;
  int h1x1Out;
  bool headObject;
};

// Writes one array in the file layout, with one list entry per layer. FiLM and slimmable are
// written inactive or null, and the condition size is always 1, which matches the single input
// sample the evaluator mixes in.
json layerArrayJson(const ArraySpec& a)
{
  json j;
  j["input_size"] = a.inSize;
  j["condition_size"] = 1;
  j["channels"] = a.C;
  j["bottleneck"] = a.B;
  json dil = json::array(), ks = json::array(), acts = json::array(), gm = json::array(), sec = json::array();
  for (const auto& l : a.layers)
  {
    dil.push_back(l.d);
    ks.push_back(l.K);
    acts.push_back(activationJson(l.act, l.slopes));
    gm.push_back(l.gated ? "gated" : "none");
    sec.push_back(l.gated ? activationJson(l.sec, l.gateSlopes) : json());
  }
  j["dilations"] = dil;
  j["kernel_sizes"] = ks;
  j["activation"] = acts;
  j["gating_mode"] = gm;
  j["secondary_activation"] = sec;
  // The legacy keys carry no head kernel or dilation, and every spec here that uses them keeps Kh
  // and dh at 1.
  if (a.headObject)
    j["head"] = {{"out_channels", a.Hs}, {"kernel_size", a.Kh}, {"bias", a.headBias}, {"head_dilation", a.dh}};
  else
  {
    j["head_size"] = a.Hs;
    j["head_bias"] = a.headBias;
  }
  j["layer1x1"] = {{"active", a.l1x1}, {"groups", 1}};
  j["head1x1"] = {{"active", a.h1x1}, {"out_channels", a.h1x1Out}, {"groups", 1}};
  j["conv_pre_film"] = {{"active", false}, {"shift", true}, {"groups", 1}};
  j["slimmable"] = nullptr;
  return j;
}

// Counts weights in file order. The count starts at 1 for the head scale, which is the last
// weight. Per array it adds the C x inSize rewiring, then per layer Z x C x K convolution weights,
// Z biases and Z input-mix weights, the optional 1x1s, and finally the head. Worked example:
// ClassicGatedTwoArrays' first array gives 3 + 2 x (66 + 12) + 6 = 165.
size_t countWeights(const std::vector<ArraySpec>& arrays)
{
  size_t n = 1;
  for (const auto& a : arrays)
  {
    const int Hin = a.h1x1 ? a.h1x1Out : a.B;
    n += (size_t)(a.C * a.inSize);
    for (const auto& l : a.layers)
    {
      const int Z = l.gated ? 2 * a.B : a.B;
      n += (size_t)(Z * a.C * l.K + Z + Z);
      if (a.l1x1)
        n += (size_t)(a.C * a.B + a.C);
      if (a.h1x1)
        n += (size_t)(Hin * a.B + Hin);
    }
    n += (size_t)(a.Hs * Hin * a.Kh + (a.headBias ? a.Hs : 0));
  }
  return n;
}

// Straight from section 7.3 / 7.5, in double, on the whole signal (P zeros prepended as the prewarm).
std::vector<double> naiveWaveNet(const std::vector<ArraySpec>& arrays, const std::vector<float>& w,
                                 const std::vector<double>& xin)
{
  using Mat = std::vector<std::vector<double>>; // [time][channel]
  // P zeros are prepended as the prewarm: 1 plus every layer's and head's d(K - 1). Because of
  // them the evaluator's state at the first real sample matches the model's after a reset.
  long P = 1;
  for (const auto& a : arrays)
  {
    for (const auto& l : a.layers)
      P += (long)l.d * (l.K - 1);
    P += (long)a.dh * (a.Kh - 1);
  }
  std::vector<double> x((size_t)P, 0.0);
  for (double v : xin)
    x.push_back((double)(float)v);
  const size_t T = x.size();
  size_t pos = 0;
  // Every weight is read through nx in file order. .at throws on an overrun, and the check of pos
  // against w.size() at the end catches weights left unread, so a mismatch with countWeights shows
  // either way.
  auto nx = [&] { return (double)w.at(pos++); };
  // `v` is the current array's input: the raw signal as one channel for the first array, then the
  // previous array's residual stream of C channels. This is why a later array's inSize must equal
  // the previous C.
  Mat v(T, std::vector<double>{});
  for (size_t t = 0; t < T; ++t)
    v[t] = {x[t]};
  // Each array's head output, carried into the next array as its starting head sum.
  Mat q(T); // head carry
  std::vector<double> y(T);
  for (size_t ai = 0; ai < arrays.size(); ++ai)
  {
    const ArraySpec& a = arrays[ai];
    const int Hin = a.h1x1 ? a.h1x1Out : a.B;
    std::vector<std::vector<double>> R(a.C, std::vector<double>(a.inSize));
    for (int o = 0; o < a.C; ++o)
      for (int i = 0; i < a.inSize; ++i)
        R[o][i] = nx();
    Mat r(T, std::vector<double>(a.C, 0.0));
    for (size_t t = 0; t < T; ++t)
      for (int o = 0; o < a.C; ++o)
        for (int i = 0; i < a.inSize; ++i)
          r[t][o] += R[o][i] * v[t][i];
    // The head accumulator starts at zero for the first array and at the previous head's outputs
    // afterwards. The copy reads q[t][0..Hin), so the previous array's Hs must cover this array's
    // Hin.
    Mat S(T, std::vector<double>(Hin, 0.0));
    if (ai > 0)
      for (size_t t = 0; t < T; ++t)
        for (int o = 0; o < Hin; ++o)
          S[t][o] = q[t][o];
    for (const auto& l : a.layers)
    {
      const int Z = l.gated ? 2 * a.B : a.B;
      std::vector<std::vector<std::vector<double>>> Wc(Z, std::vector<std::vector<double>>(a.C, std::vector<double>(l.K)));
      for (int o = 0; o < Z; ++o)
        for (int i = 0; i < a.C; ++i)
          for (int k = 0; k < l.K; ++k)
            Wc[o][i][k] = nx();
      // Convolution bias, then one weight per row that multiplies the raw input sample.
      std::vector<double> bc(Z), M(Z);
      for (auto& b : bc)
        b = nx();
      for (auto& m : M)
        m = nx();
      std::vector<std::vector<double>> L(a.C, std::vector<double>(a.B)), Pm(Hin, std::vector<double>(a.B));
      std::vector<double> lam(a.C), p(Hin);
      if (a.l1x1)
      {
        for (auto& row : L)
          for (auto& e : row)
            e = nx();
        for (auto& e : lam)
          e = nx();
      }
      if (a.h1x1)
      {
        for (auto& row : Pm)
          for (auto& e : row)
            e = nx();
        for (auto& e : p)
          e = nx();
      }
      Mat rn(T, std::vector<double>(a.C));
      for (size_t t = 0; t < T; ++t)
      {
        std::vector<double> z(Z);
        for (int o = 0; o < Z; ++o)
        {
          // The mixed-in condition is always the prepended original signal `x`, in every array,
          // never the array's own input `v`.
          double s = bc[o] + M[o] * x[t];
          for (int k = 0; k < l.K; ++k)
          {
            // Tap K - 1 is the current sample and tap k lies d(K - 1 - k) samples back. Taps
            // before the start of the padded signal count as zero.
            const long tt = (long)t - (long)l.d * (l.K - 1 - k);
            if (tt < 0)
              continue;
            for (int i = 0; i < a.C; ++i)
              s += Wc[o][i][k] * r[(size_t)tt][i];
          }
          z[o] = s;
        }
        std::vector<double> av(a.B);
        // Slope lists are indexed by j within each half, so the gate's channel j uses gateSlopes
        // at j, not at B + j.
        for (int j = 0; j < a.B; ++j)
          av[j] = act(l.act, z[j], slopeOn(l.slopes, j)) * (l.gated ? act(l.sec, z[a.B + j], slopeOn(l.gateSlopes, j)) : 1.0);
        for (int o = 0; o < Hin; ++o)
        {
          // Without a head1x1 the activations feed the head sum directly, which needs Hin = B.
          double s = a.h1x1 ? p[o] : av[o];
          if (a.h1x1)
            for (int j = 0; j < a.B; ++j)
              s += Pm[o][j] * av[j];
          S[t][o] += s;
        }
        for (int o = 0; o < a.C; ++o)
        {
          double s = 0.0; // an inactive layer1x1 leaves the residual unchanged
          if (a.l1x1)
          {
            s = lam[o];
            for (int j = 0; j < a.B; ++j)
              s += L[o][j] * av[j];
          }
          rn[t][o] = r[t][o] + s;
        }
      }
      // The updated residual stream becomes the next layer's input.
      r.swap(rn);
    }
    // The head is a dilated causal convolution over the accumulated head sums S, using the same
    // tap rule as the layers.
    std::vector<std::vector<std::vector<double>>> Wh(a.Hs, std::vector<std::vector<double>>(Hin, std::vector<double>(a.Kh)));
    for (auto& o : Wh)
      for (auto& i : o)
        for (auto& k : i)
          k = nx();
    std::vector<double> hb(a.Hs, 0.0);
    if (a.headBias)
      for (auto& b : hb)
        b = nx();
    Mat h(T, std::vector<double>(a.Hs));
    for (size_t t = 0; t < T; ++t)
      for (int o = 0; o < a.Hs; ++o)
      {
        double s = hb[o];
        for (int k = 0; k < a.Kh; ++k)
        {
          const long tt = (long)t - (long)a.dh * (a.Kh - 1 - k);
          if (tt < 0)
            continue;
          for (int i = 0; i < Hin; ++i)
            s += Wh[o][i][k] * S[(size_t)tt][i];
        }
        h[t][o] = s;
      }
    // The final residual stream feeds the next array, and this array's head outputs become the
    // carry.
    v = r;
    q = h;
  }
  // Only channel 0 of the last head is scaled; the scale comes from the final weight.
  const double scale = nx();
  EXPECT_EQ(pos, w.size());
  std::vector<double> out;
  // Dropping the first P samples aligns the output one to one with `xin`.
  for (size_t t = (size_t)P; t < T; ++t)
    out.push_back(scale * q[t][0]);
  return out;
}

// Builds the model in memory from the specs and weighs it against the double-precision evaluator,
// allowing 2e-5 absolute for float arithmetic. It then checks that chunking does not matter and
// that the weight count is exact.
void checkWaveNet(const std::vector<ArraySpec>& arrays, unsigned seed, double tol = 2e-5)
{
  json cfg;
  cfg["layers"] = json::array();
  for (const auto& a : arrays)
    cfg["layers"].push_back(layerArrayJson(a));
  cfg["head"] = nullptr;
  cfg["head_scale"] = 0.5;
  nam::ModelData d;
  d.version = "0.6.0";
  d.architecture = "WaveNet";
  d.config = cfg;
  d.weights = randomWeights(countWeights(arrays), seed);
  d.expected_sample_rate = 48000.0;
  const auto x = testSignal(6000);
  const auto ref = naiveWaveNet(arrays, d.weights, x);
  auto m = nam::createDSP(d);
  m->Reset(48000.0, 256);
  const auto y = run(*m, x, {256});
  EXPECT_LE(maxAbsDiff(y, ref), tol);
  // cutting the signal differently changes nothing
  m->Reset(48000.0, 97);
  // The reset's block size is 97 and no chunk exceeds it; the results must be bit-identical to one
  // run in blocks of 256, not merely close.
  EXPECT_EQ(maxAbsDiff(run(*m, x, {1, 96, 13, 97, 5}), y), 0.0);
  // too few / too many weights are refused
  nam::ModelData d2 = d;
  // One weight short and one weight over must each be refused.
  d2.weights.pop_back();
  EXPECT_THROW(nam::createDSP(d2), std::runtime_error);
  d2 = d;
  d2.weights.push_back(0.0f);
  EXPECT_THROW(nam::createDSP(d2), std::runtime_error);
}

TEST(WaveNet, ClassicGatedTwoArrays)
{
  // Fields follow ArraySpec's order. a1's inSize of 3 equals a0's channels, and a1's bottleneck of
  // 2, its Hin, equals a0's head size of 2, as the carry between arrays requires.
  ArraySpec a0{1, 3, 3, {{3, 1, true, "Tanh", "Sigmoid"}, {3, 2, true, "Tanh", "Sigmoid"}}, 2, 1, 1, false, true, false, 0, false};
  ArraySpec a1{3, 2, 2, {{3, 4, true, "Tanh", "Sigmoid"}}, 1, 1, 1, true, true, false, 0, false};
  checkWaveNet({a0, a1}, 11);
}

TEST(WaveNet, EightAndThreeChannelsMixedGating)
{
  // A head object with a 16-tap kernel, which the legacy keys cannot express.
  ArraySpec a{1, 8, 8, {{6, 1, false, "LeakyReLU", ""}, {6, 3, true, "Tanh", "Sigmoid"}, {15, 7, false, "LeakyReLU", ""}},
              1, 16, 1, true, true, false, 0, true};
  checkWaveNet({a}, 12);
  ArraySpec b{1, 3, 3, {{6, 1, false, "LeakyReLU", ""}, {6, 3, true, "ReLU", "Hardtanh"}, {15, 2, false, "SiLU", ""}},
              1, 16, 1, true, true, false, 0, true};
  checkWaveNet({b}, 13);
}

TEST(WaveNet, SixteenChannelsGenericShapesBottleneckHead1x1)
{
  ArraySpec a{1, 16, 16, {{3, 1, false, "Tanh", ""}, {3, 2, true, "Softsign", "Sigmoid"}}, 8, 1, 1, false, true, false, 0, false};
  // b reads a's 16 channels, and its bottleneck of 8 takes a's 8 head outputs.
  ArraySpec b{16, 8, 8, {{3, 1, false, "Tanh", ""}}, 1, 1, 1, true, true, false, 0, false};
  checkWaveNet({a, b}, 14);
  // C = 6, bottleneck 5, head1x1 to 3 rows, head kernel 4 with dilation 2
  ArraySpec c{1, 6, 5, {{4, 1, false, "Hardswish", ""}, {2, 5, true, "LeakyReLU", "Sigmoid"}}, 1, 4, 2, true, true, true, 3, true};
  checkWaveNet({c}, 15);
  // layer1x1 inactive (bottleneck = channels): the residual passes unchanged through each kernel path,
  // generic (5 channels), fused (8, LeakyReLU) and fixed with a gate (3)
  ArraySpec e{1, 5, 5, {{3, 1, false, "Tanh", ""}, {3, 3, false, "Tanh", ""}}, 1, 2, 1, false, false, false, 0, true};
  checkWaveNet({e}, 16);
  ArraySpec f{1, 8, 8, {{3, 1, false, "LeakyReLU", ""}, {2, 4, false, "LeakyReLU", ""}}, 1, 2, 1, true, false, false, 0, true};
  checkWaveNet({f}, 17);
  ArraySpec g{1, 3, 3, {{3, 1, true, "Tanh", "Sigmoid"}, {3, 2, false, "Tanh", ""}}, 1, 1, 1, true, false, false, 0, false};
  checkWaveNet({g}, 18);
}

// A PReLU's channel c takes slope c modulo the list's length, in every kernel path: lists shorter than,
// as long as and longer than the bottleneck, on the activation and on the gate.
TEST(WaveNet, PReLUSlopeListsPerChannel)
{
  // Lists of 1, 2, 3 and 9 slopes; with C = 3, for instance, they fall short of, match and exceed
  // the bottleneck.
  const std::vector<std::vector<double>> lists{{0.3}, {0.3, -0.2}, {0.3, -0.2, 0.7}, {0.3, -0.2, 0.7, 0.05, 0.9, 0.1, 0.6, 0.4, 0.2}};
  unsigned seed = 40;
  for (const auto& slopes : lists)
    for (int C : {3, 5, 8, 16}) // fixed kernels and the generic one
    {
      SCOPED_TRACE(std::to_string(slopes.size()) + " slopes, " + std::to_string(C) + " channels");
      LayerSpec plain{3, 1, false, "PReLU", "", slopes};
      // The gate uses its own two-entry list, so a gate read from the activation's list would
      // show.
      LayerSpec gated{2, 2, true, "PReLU", "PReLU", slopes, {0.5, 0.25}};
      ArraySpec a{1, C, C, {plain, gated}, 1, 1, 1, true, true, false, 0, false};
      checkWaveNet({a}, ++seed);
      // A bottleneck one below the channels, with a head1x1 of 2 rows and a 2-tap head of dilation
      // 1.
      ArraySpec bottleneck{1, C, C - 1, {gated, plain}, 1, 2, 1, true, true, true, 2, true};
      checkWaveNet({bottleneck}, ++seed);
    }
}

// Wide models at a trained model's scale (an 8-channel trained model's layout, N(0, 1 / fan-in) weights)
// load at the widths trained models have and play as the plain evaluator does. A bound that multiplied
// magnitudes through the 23 layers refused them from 24 channels on.
TEST(WaveNet, TrainedScaleWideModelsLoadAndMatch)
{
  for (int channels : {24, 32})
  {
    const json file = synth::trainedScaleWaveNet(channels, 11);
    // A spec mirroring the synthetic trained layout, with layers taken from the same kernel and
    // dilation tables. The LeakyReLU slope of 0.01 is passed as a one-entry list so slopeOn
    // returns it for every channel.
    ArraySpec a{1, channels, channels, {}, 1, synth::kTrainedHeadKernel, 1, true, true, false, 1, true};
    for (size_t l = 0; l < synth::kTrainedKernelSizes.size(); ++l)
      a.layers.push_back({synth::kTrainedKernelSizes[l], synth::kTrainedDilations[l], false, "LeakyReLU", "", {0.01}});
    std::unique_ptr<nam::DSP> m;
    // A refusal is recorded with its message and the loop moves to the next width instead of
    // stopping.
    try
    {
      m = nam::createDSP(nam::modelDataFromJson(file, "test"));
    }
    catch (const std::runtime_error& e)
    {
      ADD_FAILURE() << channels << " channels: " << e.what();
      continue;
    }
    const auto x = testSignal(6000);
    // The evaluator reads the weights straight from the file, so any layout disagreement shows as
    // a mismatch.
    const auto ref = naiveWaveNet({a}, file["weights"].get<std::vector<float>>(), x);
    m->Reset(48000.0, 256);
    const auto y = run(*m, x, {256});
    double peak = 0.0;
    for (double v : ref)
      peak = std::max(peak, std::fabs(v));
    // A near-silent output would pass any relative bound, so the peak must be meaningful.
    EXPECT_GT(peak, 1e-3) << channels << " channels";
    // The tolerance scales with the output's peak, since weights of 1 / fan-in can leave outputs
    // far from unit size.
    EXPECT_LE(maxAbsDiff(y, ref), 1e-5 * peak) << channels << " channels, peak " << peak;
  }
}

// ------------------------------------------------------------------------------------------ refusals
json baseWaveNetFile()
{
  // Parsed afresh for each case, so every case changes exactly one thing in the fixture.
  return json::parse(std::ifstream(fixture("models/wavenet.nam")));
}

std::string refuse(json file)
{
  // Conversion is outside the try, so its exceptions fail the test. Only createDSP's runtime_error
  // is returned as the refusal text, and a success returns "<loaded>".
  nam::ModelData d = nam::modelDataFromJson(file, "test");
  try
  {
    nam::createDSP(d);
  }
  catch (const std::runtime_error& e)
  {
    return e.what();
  }
  return "<loaded>";
}

TEST(WaveNet, UnsupportedFeaturesAreNamed)
{
  auto f = baseWaveNetFile();
  f["config"]["layers"][0]["conv_pre_film"] = {{"active", true}};
  EXPECT_NE(refuse(f).find("FiLM (conv_pre_film)"), std::string::npos);
  f = baseWaveNetFile();
  f["config"]["layers"][0]["head1x1_post_film"] = json::object(); // "active" defaults to true
  EXPECT_NE(refuse(f).find("FiLM (head1x1_post_film)"), std::string::npos);
  f = baseWaveNetFile();
  f["config"]["layers"][1]["groups_input"] = 2;
  EXPECT_NE(refuse(f).find("groups_input > 1"), std::string::npos);
  f = baseWaveNetFile();
  f["config"]["condition_dsp"] = baseWaveNetFile();
  EXPECT_NE(refuse(f).find("condition_dsp"), std::string::npos);
  f = baseWaveNetFile();
  f["config"]["layers"][0]["slimmable"] = {{"method", "slice_channels_uniform"}};
  EXPECT_NE(refuse(f).find("slimmable"), std::string::npos);
  f = baseWaveNetFile();
  f["config"]["head"] = {{"channels", 2}, {"out_channels", 1}, {"kernel_sizes", {1}}, {"activation", "Tanh"}};
  EXPECT_NE(refuse(f).find("post-stack head"), std::string::npos);
  f = baseWaveNetFile();
  f["config"]["layers"][0]["gating_mode"] = "blended";
  EXPECT_NE(refuse(f).find("blended"), std::string::npos);
  f = baseWaveNetFile();
  f["config"]["layers"][0]["gating_mode"] = "sometimes";
  EXPECT_EQ(refuse(f), "Invalid gating_mode: sometimes");
  f = baseWaveNetFile();
  f["config"]["layers"][0]["kernel_sizes"] = {3, 3};
  EXPECT_EQ(refuse(f), "Layer array 0: only one of kernel_size (int) or kernel_sizes (array) may be provided");
  f = baseWaveNetFile();
  f["config"]["layers"][0].erase("kernel_size");
  EXPECT_EQ(refuse(f), "Layer array 0: either kernel_size (int) or kernel_sizes (array) must be provided");
  f = baseWaveNetFile();
  f["config"]["layers"][0].erase("kernel_size");
  f["config"]["layers"][0]["kernel_sizes"] = {3};
  EXPECT_EQ(refuse(f), "Layer array 0: kernel_sizes array size (1) must match dilations size (2)");
  f = baseWaveNetFile();
  f["config"]["layers"][0].erase("head_size");
  EXPECT_EQ(refuse(f), "Layer array 0: expected 'head' object with out_channels, kernel_size, and bias, or legacy "
                       "'head_size' and 'head_bias'");
  f = baseWaveNetFile();
  f["config"]["layers"][0]["activation"] = 3;
  EXPECT_EQ(refuse(f), "Invalid activation config: expected string or object");
  f = baseWaveNetFile();
  f["config"].erase("head_scale");
  // A missing head_scale must be refused, whatever the message says.
  EXPECT_NE(refuse(f), "<loaded>");
  f = baseWaveNetFile();
  f["config"]["layers"][0]["conv_pre_film"] = nullptr;
  EXPECT_NE(refuse(f), "<loaded>");
  f = baseWaveNetFile();
  f["config"]["layers"][1]["channels"] = 3;
  EXPECT_EQ(refuse(f), "channels of layer 1 (3) doesn't match head_size of preceding layer (2!\n");
  f = baseWaveNetFile();
  // Metadata is checked as well: a non-numeric loudness stops the load.
  f["metadata"]["loudness"] = "loud";
  EXPECT_NE(refuse(f), "<loaded>");
  f = baseWaveNetFile();
  f["config"] = json::array();
  EXPECT_NE(refuse(f), "<loaded>");
}

// ------------------------------------------------------------------------------------------ Linear
TEST(Linear, DirectSumAndHistoryKeptOverReset)
{
  // Forty taps and a bias make 41 weights; the bias is last, and tap k multiplies the input k
  // samples back.
  nam::ModelData d;
  d.version = "0.5.4";
  d.architecture = "Linear";
  d.config = {{"receptive_field", 40}, {"bias", true}, {"implementation", "Direct"}};
  d.weights = randomWeights(41, 3);
  auto m = nam::createDSP(d);
  EXPECT_EQ(m->PrewarmSamples(), 0);
  const auto x = testSignal(3000);
  m->Reset(48000.0, 100);
  const auto y = run(*m, x, {100});
  // Checks every 37th sample against the direct sum; taps before the first sample count as zero.
  for (size_t t = 0; t < x.size(); t += 37)
  {
    double s = d.weights[40];
    for (int k = 0; k < 40; ++k)
      if ((long)t - k >= 0)
        s += (double)d.weights[(size_t)k] * (double)(float)x[t - (size_t)k];
    EXPECT_NEAR(y[t], s, 1e-5) << t;
  }
  // a reset keeps the input history: the first output after it still sees the tail of the first pass
  m->Reset(48000.0, 100);
  std::vector<double> zero(1, 0.0), out(1);
  double* ip = zero.data();
  double* op = out.data();
  // The new input is zero, so tap 0 adds nothing. Taps 1 to 39 can only reach the last 39 inputs
  // of the first pass if the reset kept them.
  m->process(&ip, &op, 1);
  double s = d.weights[40];
  for (int k = 1; k < 40; ++k)
    s += (double)d.weights[(size_t)k] * (double)(float)x[x.size() - (size_t)k];
  EXPECT_NEAR(out[0], s, 1e-5);

  d.weights.pop_back();
  EXPECT_THROW(
    {
      try
      {
        nam::createDSP(d);
      }
      catch (const std::runtime_error& e)
      {
        EXPECT_STREQ(e.what(), "Params vector does not match expected size based on architecture parameters");
        throw;
      }
    },
    std::runtime_error);
  // With the count restored, an unknown implementation name alone must cause the refusal.
  d.config["implementation"] = "magic";
  d.weights.push_back(0.0f);
  EXPECT_THROW(nam::createDSP(d), std::runtime_error);
}

// ------------------------------------------------------------------------------------------ ConvNet
// `slopes`: a PReLU with this list; none: Tanh.
void checkConvNet(bool batchnorm, unsigned seed, const std::vector<double>& slopes = {})
{
  // Four channels over dilations 1, 2 and 4 with kernel 2. Without batchnorm this is 12 + 36 + 36
  // + 5 = 89 weights; with it, each block trades its C biases for 4C statistics and one eps: 25 +
  // 49 + 49 + 5 = 128.
  const int C = 4;
  const std::vector<int> dil{1, 2, 4};
  size_t n = 0;
  for (size_t i = 0; i < dil.size(); ++i)
    n += (size_t)C * (i == 0 ? 1 : C) * 2 + (batchnorm ? 4 * C + 1 : C);
  n += C + 1;
  nam::ModelData d;
  d.version = "0.5.4";
  d.architecture = "ConvNet";
  d.config = {{"channels", C}, {"dilations", dil}, {"batchnorm", batchnorm},
              {"activation", slopes.empty() ? json("Tanh") : json{{"type", "PReLU"}, {"negative_slopes", slopes}}}};
  d.weights = randomWeights(n, seed, 0.5f);
  if (batchnorm) // variances and eps must be positive
  {
    size_t pos = 0;
    for (size_t i = 0; i < dil.size(); ++i)
    {
      // Skips the convolution weights and the C means to land on the variances. The 3C after them
      // are the variances, gains and offsets, followed by eps, the order the evaluator below reads
      // them in.
      pos += (size_t)C * (i == 0 ? 1 : C) * 2 + C;
      for (int c = 0; c < C; ++c)
        d.weights[pos + (size_t)c] = std::fabs(d.weights[pos + (size_t)c]) + 0.5f;
      pos += 3 * C;
      d.weights[pos] = 1e-3f;
      pos += 1;
    }
  }
  auto m = nam::createDSP(d);
  // One plus each block's dilation times (kernel 2 - 1).
  EXPECT_EQ(m->PrewarmSamples(), 1 + 1 + 2 + 4);
  const auto x = testSignal(2000);
  m->Reset(48000.0, 128);
  const auto y = run(*m, x, {128});
  // plain evaluation, P zeros first
  const long P = 8;
  std::vector<double> in((size_t)P, 0.0);
  for (double v : x)
    in.push_back((double)(float)v);
  std::vector<std::vector<double>> h(in.size(), std::vector<double>(1));
  for (size_t t = 0; t < in.size(); ++t)
    h[t][0] = in[t];
  size_t pos = 0;
  auto nx = [&] { return (double)d.weights[pos++]; };
  for (size_t b = 0; b < dil.size(); ++b)
  {
    const int Cin = b == 0 ? 1 : C;
    std::vector<double> W((size_t)(C * Cin * 2));
    for (auto& e : W)
      e = nx();
    std::vector<double> bias(C, 0.0), sc(C, 1.0), lo(C, 0.0);
    if (!batchnorm)
      for (auto& e : bias)
        e = nx();
    else
    {
      std::vector<double> mean(C), var(C), g(C), be(C);
      for (auto& e : mean)
        e = nx();
      for (auto& e : var)
        e = nx();
      for (auto& e : g)
        e = nx();
      for (auto& e : be)
        e = nx();
      const double eps = nx();
      for (int c = 0; c < C; ++c)
      {
        // Batchnorm folded into one scale and offset per channel: g / sqrt(eps + var), and be -
        // scale x mean.
        sc[c] = g[c] / std::sqrt(eps + var[c]);
        lo[c] = be[c] - sc[c] * mean[c];
      }
    }
    std::vector<std::vector<double>> nh(in.size(), std::vector<double>(C));
    for (size_t t = 0; t < in.size(); ++t)
      for (int o = 0; o < C; ++o)
      {
        double s = bias[o];
        for (int i = 0; i < Cin; ++i)
        {
          // Weights alternate per (output, input) pair: the delayed tap first, at t - dilation,
          // then the current one.
          if ((long)t - dil[b] >= 0)
            s += W[(size_t)((o * Cin + i) * 2)] * h[t - (size_t)dil[b]][i];
          s += W[(size_t)((o * Cin + i) * 2 + 1)] * h[t][i];
        }
        const double v = s * sc[o] + lo[o];
        nh[t][o] = slopes.empty() ? std::tanh(v) : act("PReLU", v, slopes[(size_t)o % slopes.size()]);
      }
    h.swap(nh);
  }
  std::vector<double> V(C);
  for (auto& e : V)
    e = nx();
  const double v0 = nx();
  ASSERT_EQ(pos, d.weights.size());
  for (size_t t = 0; t < x.size(); ++t)
  {
    double s = v0;
    for (int c = 0; c < C; ++c)
      s += V[c] * h[t + (size_t)P][c];
    ASSERT_NEAR(y[t], s, 2e-5) << t;
  }
  // PReLU runs repeat only the numeric check; the refusals are tested once with Tanh.
  if (!slopes.empty())
    return;
  d.weights.push_back(0.0f);
  try
  {
    nam::createDSP(d);
    FAIL();
  }
  catch (const std::runtime_error& e)
  {
    EXPECT_STREQ(e.what(), "Didn't touch all the weights when initializing ConvNet");
  }
  // Three fewer than the 90 just tried leaves the list two weights short.
  d.weights.resize(d.weights.size() - 3);
  EXPECT_THROW(nam::createDSP(d), std::runtime_error);
  d.config["groups"] = 2;
  EXPECT_THROW(nam::createDSP(d), std::runtime_error);
}

TEST(ConvNet, WithAndWithoutBatchnorm)
{
  checkConvNet(false, 21);
  checkConvNet(true, 22);
  // PReLU lists shorter than, as long as and longer than the four channels
  for (const auto& slopes : std::vector<std::vector<double>>{{0.3}, {0.3, -0.2}, {0.3, -0.2, 0.7}, {0.3, -0.2, 0.7, 0.05}, {0.3, -0.2, 0.7, 0.05, 0.9, 0.6}})
  {
    SCOPED_TRACE(std::to_string(slopes.size()) + " slopes");
    checkConvNet(false, 23, slopes);
    checkConvNet(true, 24, slopes);
  }
}

// ------------------------------------------------------------------------------------------ LSTM
TEST(LSTM, TwoLayers)
{
  const int H = 5, Lyr = 2;
  size_t n = 0;
  for (int l = 0; l < Lyr; ++l)
    n += (size_t)(4 * H * ((l == 0 ? 1 : H) + H) + 4 * H + 2 * H);
  n += H + 1;
  nam::ModelData d;
  d.version = "0.5.4";
  d.architecture = "LSTM";
  d.config = {{"num_layers", Lyr}, {"input_size", 1}, {"hidden_size", H}};
  d.weights = randomWeights(n, 31, 0.5f);
  d.expected_sample_rate = 1000.0; // P = 500
  auto m = nam::createDSP(d);
  EXPECT_EQ(m->PrewarmSamples(), 500);
  const auto x = testSignal(3000);
  m->Reset(48000.0, 64);
  const auto y = run(*m, x, {64});
  // plain evaluation: the reference's prewarm is ceil(500 / 64) * 64 = 512 zeros
  std::vector<double> in(512, 0.0);
  for (double v : x)
    in.push_back((double)(float)v);
  size_t pos = 0;
  auto nx = [&] { return (double)d.weights[pos++]; };
  struct Lay
  {
    int I;
    std::vector<double> W, b, h, c;
  };
  std::vector<Lay> L;
  for (int l = 0; l < Lyr; ++l)
  {
    Lay y2;
    y2.I = l == 0 ? 1 : H;
    // Row r of W spans the layer input followed by the previous hidden state.
    y2.W.resize((size_t)(4 * H * (y2.I + H)));
    for (auto& e : y2.W)
      e = nx();
    y2.b.resize(4 * H);
    for (auto& e : y2.b)
      e = nx();
    y2.h.resize(H);
    // The initial hidden and cell states come from the weights, so the evaluator starts where the
    // model's reset does.
    for (auto& e : y2.h)
      e = nx();
    y2.c.resize(H);
    for (auto& e : y2.c)
      e = nx();
    L.push_back(y2);
  }
  std::vector<double> U(H);
  for (auto& e : U)
    e = nx();
  const double u0 = nx();
  auto sg = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
  for (size_t t = 0; t < in.size(); ++t)
  {
    std::vector<double> inp{in[t]};
    for (auto& l : L)
    {
      std::vector<double> xh = inp;
      xh.insert(xh.end(), l.h.begin(), l.h.end());
      std::vector<double> g(4 * H);
      for (int r = 0; r < 4 * H; ++r)
      {
        g[r] = l.b[r];
        for (size_t j = 0; j < xh.size(); ++j)
          g[r] += l.W[(size_t)r * xh.size() + j] * xh[j];
      }
      for (int i = 0; i < H; ++i)
      {
        // Rows are taken in the order input gate, forget gate, candidate, output gate, H rows
        // each.
        l.c[i] = sg(g[H + i]) * l.c[i] + sg(g[i]) * std::tanh(g[2 * H + i]);
        l.h[i] = sg(g[3 * H + i]) * std::tanh(l.c[i]);
      }
      inp = l.h;
    }
    // The 512 prewarm steps advance the state without being compared.
    if (t >= 512)
    {
      double s = u0;
      for (int i = 0; i < H; ++i)
        s += U[i] * L.back().h[i];
      ASSERT_NEAR(y[t - 512], s, 2e-5) << t;
    }
  }
  d.weights.pop_back();
  EXPECT_THROW(nam::createDSP(d), std::runtime_error);
}

// ------------------------------------------------------------------------------------------ container
TEST(Slimmable, SelectionAndDelegation)
{
  // The fixture holds three submodels, and the last one is active after loading.
  auto m = nam::loadModelFile(fixture("models/slimmable_container.nam"));
  auto* c = dynamic_cast<nam::SlimmableContainer*>(m.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->NumSubmodels(), 3);
  EXPECT_EQ(c->GetActiveIndex(), 2);
  c->setSize(0.0);
  EXPECT_EQ(c->GetActiveIndex(), 0);
  // The prewarm follows the active submodel; index 0 here reports 24000.
  EXPECT_EQ(m->PrewarmSamples(), 24000); // the LSTM's
  c->setSize(0.5);
  EXPECT_EQ(c->GetActiveIndex(), 1);
  c->setSize(1.0);
  EXPECT_EQ(c->GetActiveIndex(), 2);
  // Reset after the selection, so the last submodel is the one prepared and compared against its
  // expected output.
  m->Reset(48000.0, 512);
  const auto x = readF64(fixture("input.f64"));
  EXPECT_LE(maxAbsDiff(run(*m, x, {512}), readF64(fixture("expected/slimmable_container.f64"))), 1e-5);
}

TEST(Factory, ProcessBeforeResetIsSilentNotUndefined)
{
  auto m = nam::loadModelFile(fixture("models/wavenet.nam"));
  // The output is prefilled with 9.0, so any sample the call leaves unwritten fails the zero
  // check.
  std::vector<double> x(100, 0.5), y(100, 9.0);
  double* ip = x.data();
  double* op = y.data();
  m->process(&ip, &op, 100);
  for (double v : y)
    EXPECT_EQ(v, 0.0);
}
} // namespace
