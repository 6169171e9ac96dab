// WaveNet files of one channel (kernel 1) with every weight named, for tests that drive a model to a
// chosen magnitude: with every weight positive and ReLU activations, the largest input a model can be
// handed, held, takes each stored value exactly to the bound the kit computes for it.
#pragma once

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../common/SyntheticModels.h"

namespace kittest
{
// One layer. The gate's weights are used in gated arrays only, layer1x1's and head1x1's only where
// those are active.
struct Layer
{
  float conv = 1.0f, gateConv = 0.0f, bias = 0.0f, gateBias = 0.0f, mix = 0.0f, gateMix = 0.0f;
  float layer1x1 = 0.0f, layer1x1Bias = 0.0f, head1x1 = 0.0f, head1x1Bias = 0.0f;
  nlohmann::json activation = "ReLU", gateActivation = "ReLU";
};

struct Array
{
  float rechannel = 1.0f;
  std::vector<Layer> layers;
  std::vector<float> headTaps{1.0f}; // head kernel, dilation 2
  bool gated = false, layer1x1 = true, head1x1 = false;
};

// Each layer's activations as it names them; `outputScale` is the head scale, the last weight.
inline nlohmann::json oneChannelWaveNet(const std::vector<Array>& arrays, float outputScale)
{
  using json = nlohmann::json;
  json layers = json::array(), w = json::array();
  for (const Array& a : arrays)
  {
    json activations = json::array(), gates = json::array();
    for (const Layer& l : a.layers)
    {
      activations.push_back(l.activation);
      gates.push_back(l.gateActivation);
    }
    json la = {{"input_size", 1}, {"condition_size", 1}, {"channels", 1}, {"bottleneck", 1}, {"kernel_size", 1},
               {"dilations", std::vector<int>(a.layers.size(), 1)}, {"activation", activations},
               {"head", {{"out_channels", 1}, {"kernel_size", a.headTaps.size()}, {"bias", false}, {"head_dilation", 2}}},
               {"layer1x1", {{"active", a.layer1x1}, {"groups", 1}}},
               {"head1x1", {{"active", a.head1x1}, {"out_channels", 1}, {"groups", 1}}}};
    if (a.gated)
    {
      la["gating_mode"] = "gated";
      la["secondary_activation"] = gates;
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
} // namespace kittest
