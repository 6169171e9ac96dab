// Model files of any shape in the kit's format, built in memory with small reproducible weights: the
// kit's limit tests and the benchmark of the heaviest accepted files make the same files.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace synth
{
using json = nlohmann::json;

// Uniform in +-scale: a trained model's order of magnitude, and bounded so that wide models stay far
// from the signal limit.
inline json weights(size_t n, float scale = 0.05f, unsigned seed = 1)
{
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-scale, scale);
  json w = json::array();
  for (size_t i = 0; i < n; ++i)
    w.push_back(u(g));
  return w;
}

inline json record(const std::string& architecture, json config, json weightList, double rate = 48000.0)
{
  return {{"version", "0.5.4"},
          {"architecture", architecture},
          {"config", std::move(config)},
          {"weights", std::move(weightList)},
          {"sample_rate", rate}};
}

struct WaveNetShape
{
  int channels = 8;
  std::vector<int> dilations{1};
  int kernel = 3;
  int arrays = 1; // identical layer arrays, chained
  std::string activation = "Tanh";
  bool gated = false;
};

// One layer array of any width: `bottleneck` 0 means the channel count; a head kernel above 1 or a
// head dilation other than 1 takes the head object, the classic head_size/head_bias otherwise.
struct ArrayShape
{
  int channels = 8;
  std::vector<int> dilations{1};
  int kernel = 3;
  json activation = "Tanh";
  bool gated = false;
  int bottleneck = 0;
  int headKernel = 1;
  int headDilation = 1;
  // With `gated`, the gate's activation: written as gating_mode "gated" with this secondary_activation
  // (the classic flag, when null, gates with a Sigmoid).
  json gate = nullptr;
};

// Chained layer arrays: each array's input is the previous one's channels, and every array but the
// last hands the next a head as wide as the next one's bottleneck.
inline json waveNetArrays(const std::vector<ArrayShape>& arrays, float scale = 0.05f)
{
  json layers = json::array();
  size_t n = 1; // head scale
  for (size_t a = 0; a < arrays.size(); ++a)
  {
    const ArrayShape& s = arrays[a];
    const size_t C = (size_t)s.channels, B = (size_t)(s.bottleneck > 0 ? s.bottleneck : s.channels);
    const size_t Z = (s.gated ? 2 : 1) * B, K = (size_t)s.kernel, Kh = (size_t)s.headKernel;
    const bool last = a + 1 == arrays.size();
    const size_t inSize = a == 0 ? 1 : (size_t)arrays[a - 1].channels;
    const size_t headSize = last ? 1 : (size_t)(arrays[a + 1].bottleneck > 0 ? arrays[a + 1].bottleneck : arrays[a + 1].channels);
    json layer = {{"input_size", inSize}, {"condition_size", 1}, {"channels", C}, {"dilations", s.dilations},
                  {"kernel_size", K}, {"activation", s.activation}};
    if (s.gated && !s.gate.is_null())
    {
      layer["gating_mode"] = "gated";
      layer["secondary_activation"] = s.gate;
    }
    else
      layer["gated"] = s.gated;
    if (s.bottleneck > 0)
      layer["bottleneck"] = B;
    if (Kh > 1 || s.headDilation != 1)
      layer["head"] = {{"out_channels", headSize}, {"kernel_size", Kh}, {"bias", true}, {"head_dilation", s.headDilation}};
    else
    {
      layer["head_size"] = headSize;
      layer["head_bias"] = true;
    }
    layers.push_back(layer);
    n += C * inSize + s.dilations.size() * (Z * C * K + Z + Z + C * B + C) + headSize * B * Kh + headSize;
  }
  return record("WaveNet", {{"layers", layers}, {"head_scale", 0.02}}, weights(n, scale));
}

// Classic-form WaveNet: every array but the last hands `channels` rows of head to the next.
inline json waveNet(const WaveNetShape& s, float scale = 0.05f)
{
  const ArrayShape a{s.channels, s.dilations, s.kernel, s.activation, s.gated};
  return waveNetArrays(std::vector<ArrayShape>((size_t)s.arrays, a), scale);
}

inline json convNet(int channels, const std::vector<int>& dilations, const std::string& activation = "Tanh")
{
  const size_t C = (size_t)channels;
  size_t n = C + 1;
  for (size_t i = 0; i < dilations.size(); ++i)
    n += C * (i == 0 ? 1 : C) * 2 + C;
  return record("ConvNet", {{"channels", C}, {"dilations", dilations}, {"batchnorm", false}, {"activation", activation}},
                weights(n));
}

inline json lstm(int layers, int hidden, double rate)
{
  const size_t H = (size_t)hidden;
  size_t n = layers > 0 ? H + 1 : 0;
  for (int l = 0; l < layers; ++l)
    n += 4 * H * ((l == 0 ? 1 : H) + H) + 4 * H + 2 * H;
  return record("LSTM", {{"num_layers", layers}, {"input_size", 1}, {"hidden_size", H}}, weights(n), rate);
}

inline json linear(int receptiveField)
{
  return record("Linear", {{"receptive_field", receptiveField}, {"bias", true}}, weights((size_t)receptiveField + 1));
}

inline json container(const std::vector<json>& submodels, double rate = 48000.0)
{
  json list = json::array();
  for (size_t i = 0; i < submodels.size(); ++i)
    list.push_back({{"max_value", (double)(i + 1) / (double)submodels.size()}, {"model", submodels[i]}});
  json c = record("SlimmableContainer", {{"submodels", list}}, json::array(), rate);
  c["version"] = "0.7.0";
  return c;
}

// The layout of a trained 8-channel WaveNet of the current format: one array of 23 LeakyReLU(0.01)
// layers with these kernel sizes and dilations, a head of kernel 16 with bias, an active layer1x1.
const std::vector<int> kTrainedKernelSizes{6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6};
const std::vector<int> kTrainedDilations{1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239};
constexpr int kTrainedHeadKernel = 16;
constexpr float kTrainedHeadScale = 0.01f;

// That layout at any width, with every weight drawn from N(0, 1 / fan-in) (what training starts from and
// stays near: the 8-channel model's convolution weights have a deviation of 0.134, against 1/sqrt(48) =
// 0.144). A model of this kind must load at any width a trained model has.
inline json trainedScaleWaveNet(int channels, unsigned seed)
{
  const size_t C = (size_t)channels, L = kTrainedKernelSizes.size();
  std::mt19937 g(seed);
  json w = json::array();
  auto draw = [&](size_t count, size_t fanIn) {
    std::normal_distribution<float> n(0.0f, 1.0f / std::sqrt((float)fanIn));
    for (size_t i = 0; i < count; ++i)
      w.push_back(n(g));
  };
  draw(C, 1); // rechannel
  json activations = json::array(), gating = json::array();
  for (size_t l = 0; l < L; ++l)
  {
    const size_t K = (size_t)kTrainedKernelSizes[l];
    draw(C * C * K, C * K); // convolution
    draw(C, C * K); // its bias
    draw(C, 1); // input mixin
    draw(C * C, C); // layer1x1
    draw(C, C); // its bias
    activations.push_back({{"type", "LeakyReLU"}, {"negative_slope", 0.01}});
    gating.push_back("none");
  }
  draw(C * kTrainedHeadKernel, C * kTrainedHeadKernel); // head
  draw(1, C * kTrainedHeadKernel); // its bias
  w.push_back(kTrainedHeadScale);
  json array = {{"input_size", 1}, {"condition_size", 1}, {"channels", C}, {"bottleneck", C},
                {"kernel_sizes", kTrainedKernelSizes}, {"dilations", kTrainedDilations}, {"activation", activations},
                {"gating_mode", gating}, {"head", {{"out_channels", 1}, {"kernel_size", kTrainedHeadKernel}, {"bias", true}}},
                {"layer1x1", {{"active", true}, {"groups", 1}}}, {"head1x1", {{"active", false}, {"out_channels", 1}, {"groups", 1}}}};
  json file = record("WaveNet", {{"layers", {array}}, {"head", nullptr}, {"head_scale", kTrainedHeadScale}}, w);
  file["version"] = "0.7.0";
  return file;
}

// `count` dilations of equal size that sum to about `receptiveField` (kernel 2 convolutions).
inline std::vector<int> spread(long receptiveField, int count)
{
  std::vector<int> d((size_t)count, (int)(receptiveField / count));
  d.back() += (int)(receptiveField % count);
  return d;
}
} // namespace synth
