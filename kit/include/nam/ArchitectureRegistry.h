#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nam
{
class DSP;

// A typed configuration, the result of a configuration parser; builds the model from the weights.
class ModelConfig
{
public:
  virtual ~ModelConfig();
  // Builds the model. Throws std::runtime_error when the weights do not fit. Called at most once.
  virtual std::unique_ptr<DSP> create(std::vector<float> weights, double expectedSampleRate) = 0;
};

using ConfigParser = std::function<std::unique_ptr<ModelConfig>(const nlohmann::json& config, double expectedSampleRate)>;

// The per-process registry. The kit's five parsers ("WaveNet", "SlimmableContainer", "ConvNet", "LSTM",
// "Linear") are present from the first use on. Queries may run on several threads at once;
// registrations must be serialised by the caller (they are also guarded by a lock here).
bool hasConfigParser(const std::string& architecture);
// Throws std::runtime_error("Config parser already registered for: " + name) when the name is present.
void registerConfigParser(const std::string& architecture, ConfigParser parser);
// Throws std::runtime_error("No config parser registered for architecture: " + name).
ConfigParser getConfigParser(const std::string& architecture);
// The kit's own parser for one of the five names; throws std::runtime_error for any other name.
ConfigParser builtinConfigParser(const std::string& architecture);
} // namespace nam
