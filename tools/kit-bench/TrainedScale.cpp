// kelvaro-trained-scale: which widths of a trained model's layout the kit accepts. Each row is one
// array of 23 LeakyReLU layers as a trained 8-channel model has them, widened, with every weight drawn
// from N(0, 1 / fan-in) (the scale training keeps), over several seeds: whether it loads, and if not,
// the refusal; for a model that loads, the peak of its output for a second of random full-scale signs.
// The signal bound must never refuse what a trained model looks like.
//
//   kelvaro-trained-scale            widths from 8 to 112
//   kelvaro-trained-scale W...       those widths
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nam/ModelFactory.h>

#include "../../tests/common/SyntheticModels.h"

namespace
{
constexpr unsigned kSeeds = 5;

// The peak output for one second of random +-1 signs, or the refusal.
std::string tryWidth(int channels, unsigned seed)
{
  std::unique_ptr<nam::DSP> m;
  try
  {
    m = nam::createDSP(nam::modelDataFromJson(synth::trainedScaleWaveNet(channels, seed), "trained-scale"));
  }
  catch (const std::runtime_error& e)
  {
    return std::string("refused: ") + e.what();
  }
  std::mt19937 g(seed);
  std::vector<double> x(48000), y(x.size());
  for (double& v : x)
    v = (g() & 1) ? 1.0 : -1.0;
  m->Reset(48000.0, 512);
  double* in = x.data();
  double* out = y.data();
  m->process(&in, &out, (int)x.size());
  double peak = 0.0;
  for (double v : y)
    peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : HUGE_VAL;
  char text[64];
  std::snprintf(text, sizeof text, "loads, output peak %.3g", peak);
  return text;
}
} // namespace

int main(int argc, char** argv)
{
  std::vector<int> widths;
  for (int i = 1; i < argc; ++i)
    widths.push_back(std::atoi(argv[i]));
  if (widths.empty())
    widths = {8, 16, 24, 32, 40, 44, 48, 64, 96, 112};
  for (int channels : widths)
    for (unsigned seed = 1; seed <= kSeeds; ++seed)
      std::printf("%4d channels, seed %u: %s\n", channels, seed, tryWidth(channels, seed).c_str());
  return 0;
}
