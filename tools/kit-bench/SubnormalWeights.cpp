/*
 * Copies a model's JSON and overwrites each entry of its weights array with a tiny signed value,
 * sized by a per-architecture mask that marks biases in layout order. Containers recurse into each
 * submodel; one Mersenne Twister, drawn in file order, supplies every sign, so a submodel's signs
 * depend on those before it.
 */
#include "SubnormalWeights.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kitbench
{
namespace
{
using json = nlohmann::json;

// Which weights of a list are biases, in the order the kit reads them.
class BiasMask
{
public:
  void matrix(size_t n) { mIsBias.insert(mIsBias.end(), n, false); }
  void bias(size_t n) { mIsBias.insert(mIsBias.end(), n, true); }
  const std::vector<bool>& get() const { return mIsBias; }

private:
  std::vector<bool> mIsBias;
};

// Throws json's out_of_range when the key is absent, so every layout field read through it is
// required.
size_t sizeOf(const json& object, const char* key) { return object.at(key).get<size_t>(); }

// An absent entry takes byDefault; a present one must carry a boolean "active".
bool activeOneByOne(const json& layerArray, const char* key, bool byDefault)
{
  return layerArray.contains(key) ? layerArray[key].at("active").get<bool>() : byDefault;
}

BiasMask waveNetMask(const json& config)
{
  BiasMask mask;
  for (const json& la : config.at("layers"))
  {
    if (activeOneByOne(la, "head1x1", false))
      throw std::runtime_error("subnormal weights: a WaveNet with a head1x1 is not laid out here");
    const size_t inputs = sizeOf(la, "input_size"), C = sizeOf(la, "channels");
    const size_t B = la.contains("bottleneck") ? sizeOf(la, "bottleneck") : C;
    // A gating_mode string takes precedence over the boolean gated; with neither, the array is
    // ungated.
    const bool gated = la.contains("gating_mode") ? la["gating_mode"] == "gated" : la.value("gated", false);
    // Gating doubles the dilated conv's outputs: a gated bottleneck of 4 gives Z 8, so each layer
    // adds 8*C*K matrix weights, 8 biases and 8 mixin weights; the bottleneck defaults to the
    // channel count.
    const size_t Z = (gated ? 2 : 1) * B, K = sizeOf(la, "kernel_size");
    const bool layer1x1 = activeOneByOne(la, "layer1x1", true);
    mask.matrix(C * inputs); // rechannel
    for (size_t l = 0; l < la.at("dilations").size(); ++l)
    {
      mask.matrix(Z * C * K);
      mask.bias(Z);
      mask.matrix(Z); // input mixin
      if (layer1x1)
      {
        mask.matrix(C * B);
        mask.bias(C);
      }
    }
    const bool headObject = la.contains("head");
    // A head object gives out_channels, kernel_size and bias; the flat form has head_size, kernel
    // 1 and head_bias.
    const size_t headSize = headObject ? sizeOf(la["head"], "out_channels") : sizeOf(la, "head_size");
    const size_t headKernel = headObject ? sizeOf(la["head"], "kernel_size") : 1;
    const bool headBias = headObject ? la["head"].at("bias").get<bool>() : la.at("head_bias").get<bool>();
    mask.matrix(headSize * B * headKernel);
    if (headBias)
      mask.bias(headSize);
  }
  mask.matrix(1); // head scale
  return mask;
}

BiasMask convNetMask(const json& config)
{
  if (config.value("batchnorm", false))
    throw std::runtime_error("subnormal weights: a ConvNet with batch norm is not laid out here");
  BiasMask mask;
  const size_t C = sizeOf(config, "channels");
  for (size_t i = 0; i < config.at("dilations").size(); ++i)
  {
    // The first block reads one input channel, later ones C: with C 4 and three dilations the mask
    // holds 8+4, 32+4, 32+4, then 4+1, 89 in all.
    mask.matrix(C * (i == 0 ? 1 : C) * 2);
    mask.bias(C);
  }
  mask.matrix(C);
  mask.bias(1);
  return mask;
}

// A Linear multiplies the input once, so taps of 1e-20 would leave its products normal: its taps are
// subnormal like the biases, and so are its products and sums.
BiasMask linearMask(const json& config)
{
  BiasMask mask;
  mask.bias(sizeOf(config, "receptive_field"));
  if (config.at("bias").get<bool>())
    mask.bias(1);
  return mask;
}

void replaceWeights(json& file, std::mt19937& signs)
{
  const std::string architecture = file.at("architecture");
  json& config = file.at("config");
  if (architecture == "SlimmableContainer")
  {
    for (json& submodel : config.at("submodels"))
      replaceWeights(submodel.at("model"), signs);
    return;
  }
  BiasMask mask;
  if (architecture == "WaveNet")
    mask = waveNetMask(config);
  else if (architecture == "ConvNet")
    mask = convNetMask(config);
  else if (architecture == "Linear")
    mask = linearMask(config);
  else
    throw std::runtime_error("subnormal weights: no layout for " + architecture);
  const std::vector<bool>& isBias = mask.get();
  json& weights = file.at("weights");
  // A count that disagrees means the file is laid out differently than assumed here, so it throws
  // rather than mislabel weights.
  if (isBias.size() != weights.size())
    throw std::runtime_error("subnormal weights: " + architecture + " has " + std::to_string(weights.size())
                             + " weights, the layout here " + std::to_string(isBias.size()));
  std::bernoulli_distribution negative(0.5);
  for (size_t i = 0; i < weights.size(); ++i)
  {
    // 1e-39 lies below float's smallest normal, about 1.18e-38; two 1e-20 weights multiplied in
    // turn give 1e-40, also subnormal.
    const float magnitude = isBias[i] ? 1e-39f : 1e-20f;
    weights[i] = negative(signs) ? -magnitude : magnitude;
  }
}
} // namespace

json withSubnormalWeights(const json& file, unsigned seed)
{
  json tiny = file;
  std::mt19937 signs(seed);
  replaceWeights(tiny, signs);
  return tiny;
}
} // namespace kitbench
