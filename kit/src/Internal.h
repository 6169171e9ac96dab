// Internal declarations shared by the kit's sources (not installed).
#pragma once

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Budgets.h"
#include "Checks.h"
#include "SignalRange.h"
#include "Work.h"
#include "nam/ArchitectureRegistry.h"
#include "nam/Limits.h"

namespace nam
{
namespace detail
{
std::unique_ptr<ModelConfig> parseWaveNet(const nlohmann::json& config, double sampleRate);
std::unique_ptr<ModelConfig> parseSlimmable(const nlohmann::json& config, double sampleRate);
std::unique_ptr<ModelConfig> parseConvNet(const nlohmann::json& config, double sampleRate);
std::unique_ptr<ModelConfig> parseLSTM(const nlohmann::json& config, double sampleRate);
std::unique_ptr<ModelConfig> parseLinear(const nlohmann::json& config, double sampleRate);

// Activations (format note 3.4).
struct Activation
{
  enum Kind
  {
    Tanh, Hardtanh, Fasttanh, ReLU, LeakyReLU, PReLU, Sigmoid, SiLU, Hardswish, LeakyHardtanh, Softsign
  };
  Kind kind = Tanh;
  float slope = 0.01f; // LeakyReLU, PReLU (single)
  float lo = -1.0f, hi = 1.0f, loSlope = 0.01f, hiSlope = 0.01f; // LeakyHardtanh
  std::vector<float> slopes; // PReLU per channel
};
Activation parseActivation(const nlohmann::json& j);
// Channel c of a PReLU with a list of slopes uses entry c modulo the list's length: PyTorch's
// one-parameter PReLU exports a list of one slope for any number of channels. A model resolves the
// list to exactly one slope per channel when it is built, so that every list length runs the same
// vectorised loop and the signal bound sees only the slopes that are applied.
void resolveSlopesPerChannel(Activation& a, int channels);
// Applies the activation to n frames of `stride` floats, of which the first `rows` are real channels.
// A PReLU's slope list must have been resolved to at least `rows` entries.
void applyActivation(const Activation& a, float* data, int n, int stride, int rows);
// One value on `channel`, which a resolved slope list covers.
float activationScalar(const Activation& a, float x, int channel);
// Where the activation's output on `channel` (covered, as above) can lie for an input anywhere in `x`,
// float rounding included.
SignalRange activationRange(const Activation& a, const SignalRange& x, int channel);
// Work of one activated value, in the unit of the work budget (see Work.h).
double activationWork(const Activation& a);

// Rates in messages: 48000, not 48000.000000; any double, however large, prints without a cast.
inline std::string fmtRate(double r) { return numberText(r); }

// Builds a nested model (a container's submodel) from its complete model object, in place.
std::unique_ptr<DSP> createNested(const nlohmann::json& object, const std::string& where);

[[noreturn]] inline void fail(const std::string& msg) { throw std::runtime_error(msg); }
} // namespace detail
} // namespace nam
