// The shape of a WaveNet as its configuration gives it (format note section 7), shared by the model's
// construction and the checks that run on the weight list before it.
#pragma once

#include <vector>

#include "Internal.h"

namespace nam
{
namespace detail
{
namespace wavenet
{
struct LayerCfg
{
  int K = 0, d = 0;
  bool gated = false;
  Activation act, sec;
};

struct ArrayCfg
{
  int inputSize = 0, condSize = 0, C = 0, B = 0;
  std::vector<LayerCfg> layers;
  int Hs = 0, Kh = 1, dh = 1;
  bool headBias = false;
  bool l1x1 = true, h1x1 = false;
  int Hin = 0; // head width contributed per layer
};

// Refuses the weights when a signal inside the model could pass the signal limit of nam/Limits.h for
// any input the model can be handed (within +-kMaxModelInputMagnitude). `weights` is the file's list, in the order of the format note (section 7.5),
// already checked to have the right length.
void requireBoundedSignal(const std::vector<ArrayCfg>& arrays, const std::vector<float>& weights);
} // namespace wavenet
} // namespace detail
} // namespace nam
