// The worst-case signal the kit computes at load (kMaxSignalMagnitude) against what the models really
// reach. Each model routes its gain through one term of the bound (a batch norm, a gate, the input
// mixin, the head taps, head1x1 and its bias, a layer that leaves the residual as it is) with every
// weight positive and ReLU activations, so that a held +1 input drives its output exactly to the bound.
// Scaled to just below the limit it must load and really reach the limit; scaled to just above, the
// bound must refuse it. A term left out of the bound lets the second one load; a term counted where
// the model does not compute it refuses the first.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <nam/Limits.h>
#include <nam/ModelFactory.h>

#include "../common/SyntheticModels.h"
#include "KitTestUtil.h"

using json = nlohmann::json;
using namespace kittest;

namespace
{
constexpr float kGain = 2.0e5f; // six of these in a row reach 6.4e31: an output scale below 1e6 takes it to the limit

// A WaveNet layer of one channel (kernel 1), every weight named. The gate's weights are used in gated
// arrays only, layer1x1's and head1x1's only where those are active.
struct Layer
{
  float conv = 1.0f, gateConv = 0.0f, bias = 0.0f, gateBias = 0.0f, mix = 0.0f, gateMix = 0.0f;
  float layer1x1 = 0.0f, layer1x1Bias = 0.0f, head1x1 = 0.0f, head1x1Bias = 0.0f;
};

struct Array
{
  float rechannel = 1.0f;
  std::vector<Layer> layers;
  std::vector<float> headTaps{1.0f}; // head kernel, dilation 2
  bool gated = false, layer1x1 = true, head1x1 = false;
};

// ReLU everywhere (a ReLU gate in gated arrays); `outputScale` is the head scale, the last weight.
json oneChannelWaveNet(const std::vector<Array>& arrays, float outputScale)
{
  json layers = json::array(), w = json::array();
  for (const Array& a : arrays)
  {
    json la = {{"input_size", 1}, {"condition_size", 1}, {"channels", 1}, {"bottleneck", 1}, {"kernel_size", 1},
               {"dilations", std::vector<int>(a.layers.size(), 1)}, {"activation", "ReLU"},
               {"head", {{"out_channels", 1}, {"kernel_size", a.headTaps.size()}, {"bias", false}, {"head_dilation", 2}}},
               {"layer1x1", {{"active", a.layer1x1}, {"groups", 1}}},
               {"head1x1", {{"active", a.head1x1}, {"out_channels", 1}, {"groups", 1}}}};
    if (a.gated)
    {
      la["gating_mode"] = "gated";
      la["secondary_activation"] = "ReLU";
    }
    layers.push_back(la);
    w.push_back(a.rechannel);
    for (const Layer& l : a.layers)
    {
      // convolution, its bias, the input mixin: the activation's row, then the gate's
      for (auto [top, gate] : std::initializer_list<std::pair<float, float>>{{l.conv, l.gateConv}, {l.bias, l.gateBias}, {l.mix, l.gateMix}})
      {
        w.push_back(top);
        if (a.gated)
          w.push_back(gate);
      }
      if (a.layer1x1)
        w.insert(w.end(), {l.layer1x1, l.layer1x1Bias});
      if (a.head1x1)
        w.insert(w.end(), {l.head1x1, l.head1x1Bias});
    }
    for (float tap : a.headTaps)
      w.push_back(tap);
  }
  w.push_back(outputScale);
  json file = synth::record("WaveNet", {{"layers", layers}, {"head_scale", 1.0}}, w);
  file["version"] = "0.6.0";
  return file;
}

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

// The refusal, or the output's peak for a sine and then a held +1 (where the bound is reached).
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
    x[i] = i < 1024 ? std::sin(0.03 * (double)i) : 1.0;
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
} // namespace
