// The worst-case signal the kit computes at load (kMaxSignalMagnitude) against what the models really
// reach. Each model routes its gain through one term of the bound (a batch norm, a gate, the input
// mixin, the head taps, head1x1 and its bias, a layer that leaves the residual as it is) with every
// weight positive and ReLU activations, so that the largest input a model can be handed, held, drives
// its output exactly to the bound.
// Scaled to just below the limit it must load and really reach the limit; scaled to just above, the
// bound must refuse it. A term left out of the bound lets the second one load; a term counted where
// the model does not compute it refuses the first.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include <nam/Limits.h>
#include <nam/ModelFactory.h>

#include "../common/SyntheticModels.h"
#include "KitTestUtil.h"
#include "OneChannelWaveNet.h"

using json = nlohmann::json;
using namespace kittest;

namespace
{
// The largest input a model can be handed (through the resampling container): the bound's worst case.
constexpr double kWorstInput = nam::limits::kMaxModelInputMagnitude;
constexpr float kGain = 2.0e5f; // six of these in a row reach 6.4e31: an output scale below 1e6 takes it to the limit

// `n` layers that each multiply the residual by kGain: the activation passes it on, layer1x1 adds
// kGain - 1 times it.
std::vector<Layer> multiplying(int n, Layer layer = {})
{
  layer.layer1x1 = kGain - 1.0f;
  return std::vector<Layer>((size_t)n, layer);
}

// Six ReLU blocks of one channel: the first one's batch norm shift makes kGain out of nothing, the
// others' scales multiply it by kGain each. `outputScale` is the output layer's weight.
json convNetWithBatchnorm(float outputScale)
{
  json w = json::array();
  for (int b = 0; b < 6; ++b)
  {
    const bool first = b == 0;
    // delayed tap, current tap; mean, var, gamma, beta, eps: scale gamma / sqrt(var + eps), shift beta - scale * mean
    w.insert(w.end(), {0.0f, first ? 0.0f : 1.0f, first ? -1.0f : 0.0f, 1.0f, kGain, 0.0f, 0.0f});
  }
  w.insert(w.end(), {outputScale, 0.0f});
  return synth::record("ConvNet", {{"channels", 1}, {"dilations", std::vector<int>(6, 1)}, {"batchnorm", true}, {"activation", "ReLU"}},
                       w);
}

struct Route
{
  const char* term;
  std::function<json(float outputScale)> model;
};

std::vector<Route> routes()
{
  return {
    {"ConvNet batch norm", convNetWithBatchnorm},
    {"gate",
     [](float s) {
       Array a;
       a.gated = true;
       Layer l; // the ReLU gate of kGain doubles as the gain: r += relu(r) * relu(kGain)
       l.gateBias = kGain;
       l.layer1x1 = 1.0f;
       a.layers.assign(6, l);
       return oneChannelWaveNet({a}, s);
     }},
    {"input mixin",
     [](float s) {
       Array a;
       a.rechannel = 0.0f; // the layers see nothing of the input but through the mixin
       Layer first;
       first.conv = 0.0f;
       first.mix = kGain;
       first.layer1x1 = 1.0f;
       a.layers = multiplying(5);
       a.layers.insert(a.layers.begin(), first);
       a.headTaps = {kGain};
       return oneChannelWaveNet({a}, s);
     }},
    {"head taps",
     [](float s) {
       Array a;
       a.layers = multiplying(6);
       a.headTaps.assign(16, 1.0e5f);
       return oneChannelWaveNet({a}, s);
     }},
    {"head1x1",
     [](float s) {
       Array a;
       a.head1x1 = true;
       Layer l;
       l.head1x1 = kGain;
       l.head1x1Bias = 1.0e6f;
       a.layers = multiplying(6, l);
       return oneChannelWaveNet({a}, s);
     }},
    {"head1x1 bias",
     [](float s) {
       Array a; // each array's head multiplies the one before it and adds kGain of its own
       a.rechannel = 0.0f;
       a.head1x1 = true;
       Layer l;
       l.conv = 0.0f;
       l.head1x1Bias = kGain;
       a.layers.assign(1, l);
       a.headTaps = {kGain};
       return oneChannelWaveNet(std::vector<Array>(5, a), s);
     }},
    {"inactive layer1x1",
     [](float s) {
       Array a; // the residual passes each array unchanged: only the rechannels multiply it
       a.rechannel = kGain;
       a.layer1x1 = false;
       a.layers.assign(1, Layer{});
       return oneChannelWaveNet(std::vector<Array>(6, a), s);
     }},
  };
}

// The refusal, or the output's peak for a sine and then a held kWorstInput (where the bound is reached).
std::string loadAndPeak(const json& file, double* peak)
{
  std::unique_ptr<nam::DSP> m;
  try
  {
    m = nam::createDSP(nam::modelDataFromJson(file, "test"));
  }
  catch (const std::runtime_error& e)
  {
    return e.what();
  }
  std::vector<double> x(2048);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = i < 1024 ? std::sin(0.03 * (double)i) : kWorstInput;
  m->Reset(48000.0, 64);
  *peak = 0.0;
  for (double v : run(*m, x, {64}))
    *peak = std::isfinite(v) ? std::max(*peak, std::fabs(v)) : HUGE_VAL;
  return "<loaded>";
}

TEST(SignalBound, EachTermIsCountedAndReachedAtTheLimit)
{
  const double limit = nam::limits::kMaxSignalMagnitude;
  for (const Route& route : routes())
  {
    double unit = 0.0;
    ASSERT_EQ(loadAndPeak(route.model(1.0f), &unit), "<loaded>") << route.term;
    ASSERT_GT(unit, limit / nam::limits::kMaxParameterMagnitude) << route.term << ": too little gain to reach the limit";

    double peak = 0.0;
    const std::string below = loadAndPeak(route.model((float)(0.999 * limit / unit)), &peak);
    EXPECT_EQ(below, "<loaded>") << route.term << " just below the limit";
    EXPECT_NEAR(peak / limit, 0.999, 1e-4) << route.term << " just below the limit";

    const std::string above = loadAndPeak(route.model((float)(1.001 * limit / unit)), &peak);
    EXPECT_NE(above.find(": the output: the signal could reach"), std::string::npos) << route.term << " just above the limit: " << above;
  }
}
// ---- Every value the model stores, checked where it is made
// A value that overflows float inside the model and is then scaled down by a tiny weight passed a
// bound that only looked at what reached the next sum: the model loaded and played infinities or NaN
// for every input. Each file below drives one stored value to `factor` times the limit for a held
// kWorstInput (the worst case for its weights) and scales it down to next to nothing after that stage.

constexpr double kLimit = nam::limits::kMaxSignalMagnitude;

// A residual of `target` for a held kWorstInput: the rechannel gives `target` over a power of kGain, and
// each layer multiplies the residual by kGain. What the layers pass to the head is scaled to nothing
// (head1x1 0).
Array risingTo(double target, bool gated = false)
{
  Array a;
  a.gated = gated;
  a.head1x1 = true;
  int layers = 0;
  for (; target > kGain; ++layers)
    target /= kGain;
  a.rechannel = (float)(target / kWorstInput);
  Layer up;
  up.layer1x1 = kGain - 1.0f;
  up.gateBias = 1.0f; // in a gated array, a gate of relu(1) passes the value on
  a.layers.assign((size_t)layers, up);
  return a;
}

// A layer of 1e6 times the residual whose value reaches the head scaled to nothing, as `set` leaves it.
Layer layer(const std::function<void(Layer&)>& set)
{
  Layer l;
  l.conv = 1.0e6f;
  l.head1x1 = 1.0e-30f;
  set(l);
  return l;
}

// risingTo(residual), then `last`, then the head's one tap and the output scale.
json risingThen(double residual, const std::vector<Layer>& last, bool gated = false, float headTap = 1.0f, float outputScale = 1.0f)
{
  Array a = risingTo(residual, gated);
  a.layers.insert(a.layers.end(), last.begin(), last.end());
  a.headTaps = {headTap};
  return oneChannelWaveNet({a}, outputScale);
}

// `steps` layers that each add to the residual what it held when they began (a convolution of 1/j over a
// residual of j parts, layer1x1 1), then a layer that hands it, scaled to nothing, to the head: a residual
// of `target` that no other stage sees beyond the limit, as each layer adds no more than it.
json residualOf(double target, int steps)
{
  Array a = risingTo(target / steps);
  for (int j = 1; j < steps; ++j)
  {
    Layer adds;
    adds.conv = 1.0f / (float)j;
    adds.layer1x1 = 1.0f;
    a.layers.push_back(adds);
  }
  Layer last;
  last.conv = 1.0e-30f;
  last.layer1x1 = 0.0f;
  last.head1x1 = 1.0f;
  a.layers.push_back(last);
  return oneChannelWaveNet({a}, 1.0f);
}

// `steps` layers that each pass the residual on to the head (head1x1 1) and leave it as it is: a head sum
// of `target`, scaled to nothing by the head.
json headSumOf(double target, int steps)
{
  Array a = risingTo(target / steps);
  Layer passes;
  passes.layer1x1 = 0.0f;
  passes.head1x1 = 1.0f;
  a.layers.insert(a.layers.end(), (size_t)steps, passes);
  a.headTaps = {1.0e-30f};
  return oneChannelWaveNet({a}, 1.0f);
}

json leaky(double slope) { return {{"type", "LeakyReLU"}, {"negative_slope", slope}}; }

// Two channels with batch norm (mean 0, variance 1, eps 0, so gamma is the scale): channel 0 carries the
// signal up, kGain a block; in the last block channel 1 takes `toStage` times it, scaled by `stageScale`.
// Both activations leave channel 0's positive values as they are; the PReLU multiplies channel 1's
// negative ones by 1e6.
const json kReLU = "ReLU", kSteepOnChannel1 = {{"type", "PReLU"}, {"negative_slopes", {0.01, 1.0e6}}};
json twoChannelConvNet(double target, float toStage, float stageScale, float outputWeight, const json& activation = kReLU)
{
  int rising = 0;
  for (; target > kGain; ++rising)
    target /= kGain;
  json w = json::array();
  const int blocks = rising + 2;
  for (int b = 0; b < blocks; ++b)
  {
    const bool last = b + 1 == blocks;
    const float up = last ? 0.0f : (b == 0 ? (float)(target / kWorstInput) : kGain), stage = last ? toStage : 0.0f;
    // per output channel, per input channel: the delayed tap, then the current one
    if (b == 0)
      w.insert(w.end(), {0.0f, up, 0.0f, stage});
    else
      w.insert(w.end(), {0.0f, up, 0.0f, 0.0f, 0.0f, stage, 0.0f, 0.0f});
    w.insert(w.end(), {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, last ? stageScale : 1.0f, 0.0f, 0.0f, 0.0f}); // mean, var, gamma, beta, eps
  }
  w.insert(w.end(), {0.0f, outputWeight, 0.0f});
  return synth::record("ConvNet",
                       {{"channels", 2}, {"dilations", std::vector<int>((size_t)blocks, 1)}, {"batchnorm", true},
                        {"activation", activation}},
                       w);
}

struct StoredValue
{
  const char* where; // the start of the refusal
  const char* stage; // named after the place
  std::function<json(double factor)> model;
  // A factor at which float itself overflows. A sum of values that are each within the limit reaches a
  // hundred times it only over many layers.
  double overflow = 1.0e5;
};

std::vector<StoredValue> storedValues()
{
  return {
    {"WaveNet: layer array 0", "convolution",
     [](double f) { return risingThen(f * kLimit / 1.0e6, {layer([](Layer& l) { l.conv = 1.0e6f; })}); }},
    {"WaveNet: layer array 0", "activation",
     [](double f) {
       return risingThen(f * kLimit / 1.0e12, {layer([](Layer& l) { // -1e6 times the residual, then a slope of 1e6
                           l.conv = -1.0e6f;
                           l.activation = leaky(1.0e6);
                         })});
     }},
    {"WaveNet: layer array 0", "gate activation",
     [](double f) {
       return risingThen(f * kLimit / 1.0e12, {layer([](Layer& l) { // the activation's half is 0, the gate's overflows
                           l.conv = 0.0f;
                           l.gateConv = -1.0e6f;
                           l.gateActivation = leaky(1.0e6);
                         })},
                         true);
     }},
    {"WaveNet: layer array 0", "gate product",
     [](double f) {
       return risingThen(std::sqrt(f * kLimit / 1.0e12), {layer([](Layer& l) { // each half far within the limit
                           l.conv = 1.0e6f;
                           l.gateConv = 1.0e6f;
                         })},
                         true);
     }},
    {"WaveNet: layer array 0", "layer1x1",
     [](double f) {
       return risingThen(f * kLimit / 1.0e12, {layer([](Layer& l) { l.layer1x1 = 1.0e6f; }),
                                               layer([](Layer& l) { l.conv = 1.0e-30f; })}); // scales the residual down
     }},
    {"WaveNet: layer array 0", "head1x1",
     [](double f) { return risingThen(f * kLimit / 1.0e12, {layer([](Layer& l) { l.head1x1 = 1.0e6f; })}, false, 1.0e-30f); }},
    {"WaveNet: layer array 0", "head",
     [](double f) {
       return risingThen(f * kLimit / 1.0e18, {layer([](Layer& l) { l.head1x1 = 1.0e6f; })}, false, 1.0e6f, 1.0e-30f);
     }},
    {"WaveNet: layer array 1", "rechannel",
     [](double f) {
       Array next; // takes the first array's residual up by 1e6, then passes next to nothing on
       next.rechannel = 1.0e6f;
       next.head1x1 = true;
       Layer l;
       l.conv = 1.0e-30f;
       next.layers = {l};
       return oneChannelWaveNet({risingTo(f * kLimit / 1.0e6), next}, 1.0f);
     }},
    {"WaveNet: layer array 0", "residual", [](double f) { return residualOf(f * kLimit, 200); }, 100.0},
    {"WaveNet: layer array 0", "head sum", [](double f) { return headSumOf(f * kLimit, 200); }, 100.0},
    {"ConvNet: block", "convolution", [](double f) { return twoChannelConvNet(f * kLimit / 1.0e6, 1.0e6f, 1.0e-30f, 1.0f); }},
    {"ConvNet: block", "batch norm", [](double f) { return twoChannelConvNet(f * kLimit / 1.0e6, 1.0f, 1.0e6f, 1.0e-30f); }},
    {"ConvNet: block", "activation", [](double f) { return twoChannelConvNet(f * kLimit / 1.0e12, -1.0e6f, 1.0f, 1.0e-30f, kSteepOnChannel1); }},
  };
}

std::unique_ptr<nam::DSP> loadOrRefuse(const json& file, std::string* refusal)
{
  try
  {
    return nam::createDSP(nam::modelDataFromJson(file, "test"));
  }
  catch (const std::runtime_error& e)
  {
    *refusal = e.what();
    return nullptr;
  }
}

// The largest input a model can be handed, held, of either sign, and noise as large, in calls of one frame
// and of 64: what is not finite.
std::string nonFiniteOutput(nam::DSP& m)
{
  std::vector<double> noise(1024);
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-kWorstInput, kWorstInput);
  for (double& v : noise)
    v = u(g);
  const std::pair<const char*, std::vector<double>> inputs[] = {
    {"+max", std::vector<double>(512, kWorstInput)}, {"-max", std::vector<double>(512, -kWorstInput)}, {"noise", noise}};
  for (int block : {1, 64})
    for (const auto& [name, x] : inputs)
    {
      m.Reset(48000.0, block);
      for (double y : run(m, x, {block}))
        if (!std::isfinite(y))
          return std::string(name) + " in blocks of " + std::to_string(block) + " gives " + std::to_string(y);
    }
  return "";
}

TEST(SignalBound, EveryStoredValueIsBoundedWhereItIsMade)
{
  for (const StoredValue& v : storedValues())
  {
    const std::string name = std::string(v.where) + ", " + v.stage;
    for (double factor : {1.001, v.overflow}) // just past the limit, and where float itself overflows
    {
      std::string refusal;
      if (auto loaded = loadOrRefuse(v.model(factor), &refusal))
      {
        ADD_FAILURE() << name << " at " << factor << " times the limit loads; non-finite output: " << nonFiniteOutput(*loaded);
        continue;
      }
      EXPECT_EQ(refusal.rfind(v.where, 0), 0u) << name << ": " << refusal;
      EXPECT_NE(refusal.find(std::string(", ") + v.stage + ": the signal could reach"), std::string::npos) << name << ": " << refusal;
    }
    std::string refusal;
    auto m = loadOrRefuse(v.model(0.999), &refusal);
    ASSERT_NE(m, nullptr) << name << " just below the limit: " << refusal;
    EXPECT_EQ(nonFiniteOutput(*m), "") << name << " just below the limit";
  }
}

// An LSTM cannot leave the float range within the parameter limits: every weight and starting state at
// the largest magnitude allowed plays finite.
TEST(SignalBound, AnLSTMAtTheParameterLimitsPlaysFinite)
{
  json file = synth::lstm(2, 8, 48000.0);
  for (size_t i = 0; i < file["weights"].size(); ++i)
    file["weights"][i] = (i % 3 == 1 ? -1.0 : 1.0) * nam::limits::kMaxParameterMagnitude;
  std::string refusal;
  auto m = loadOrRefuse(file, &refusal);
  ASSERT_NE(m, nullptr) << refusal;
  EXPECT_EQ(nonFiniteOutput(*m), "");
}
// The bound applies to each channel the slope it uses: a slope that no channel applies (a list longer than
// the channels, or a list beside "negative_slope") does not refuse a model. Channel 1 holds 0.999 of the
// limit after its batch norm; a steep slope on it would take it past.
TEST(SignalBound, SlopesThatNoChannelAppliesAreNotCounted)
{
  const struct
  {
    const char* name;
    json activation;
    bool loads;
  } rows[] = {
    {"a steep third entry of two channels' list", {{"type", "PReLU"}, {"negative_slopes", {0.01, 0.01, 1.0e6}}}, true},
    {"a steep list beside one slope", {{"type", "PReLU"}, {"negative_slope", 0.01}, {"negative_slopes", {1.0e6, 1.0e6}}}, true},
    {"a steep slope on channel 1", kSteepOnChannel1, false},
  };
  for (const auto& row : rows)
  {
    std::string refusal;
    const auto m = loadOrRefuse(twoChannelConvNet(0.999 * kLimit / 1.0e6, 1.0f, 1.0e6f, 1.0e-30f, row.activation), &refusal);
    EXPECT_EQ(m != nullptr, row.loads) << row.name << ": " << refusal;
  }
}
} // namespace
