#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nam
{
// A parsed model record: what the model factory builds a model from.
struct ModelData
{
  std::string version;
  std::string architecture;
  nlohmann::json config;
  nlohmann::json metadata;
  std::vector<float> weights;
  double expected_sample_rate = -1.0;
};

// Fills a record from a complete model object (the root of a .nam file or a nested model):
// checks that "version", "architecture", "config" and "weights" exist (in that order), reads the weights
// as float32, "sample_rate" (or -1) and "metadata". `where` prefixes the messages
// ("Invalid .nam file [<where>]: missing required key ...").
ModelData modelDataFromJson(const nlohmann::json& root, const std::string& where);
} // namespace nam
