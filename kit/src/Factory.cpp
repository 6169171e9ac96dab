#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

#include "Internal.h"
#include "nam/ModelFactory.h"

namespace nam
{
ConfigParser builtinConfigParser(const std::string& architecture)
{
  if (architecture == "WaveNet")
    return &detail::parseWaveNet;
  if (architecture == "SlimmableContainer")
    return &detail::parseSlimmable;
  if (architecture == "ConvNet")
    return &detail::parseConvNet;
  if (architecture == "LSTM")
    return &detail::parseLSTM;
  if (architecture == "Linear")
    return &detail::parseLinear;
  throw std::runtime_error("The kit has no built-in config parser for architecture: " + architecture);
}

void verifyConfigVersion(const std::string& version)
{
  static const std::regex re("^([0-9]+)\\.([0-9]+)\\.([0-9]+)$");
  std::smatch m;
  auto unsupported = [&] { throw std::runtime_error("Model config is an unsupported version " + version + "."); };
  if (!std::regex_match(version, m, re))
    unsupported();
  unsigned long long v[3];
  for (int i = 0; i < 3; ++i)
  {
    const std::string s = m[i + 1].str();
    if (s.size() > 9)
      unsupported();
    v[i] = std::stoull(s);
  }
  auto cmp = [&](unsigned long long a, unsigned long long b, unsigned long long c) {
    if (v[0] != a)
      return v[0] < a ? -1 : 1;
    if (v[1] != b)
      return v[1] < b ? -1 : 1;
    if (v[2] != c)
      return v[2] < c ? -1 : 1;
    return 0;
  };
  if (cmp(0, 5, 0) < 0 || v[0] > 0 || v[1] > 7)
    unsupported();
  if (cmp(0, 7, 0) > 0)
    std::cerr << "Model config is a partially-supported version " << version << ". Continuing with partial support."
              << std::endl;
}

ModelData modelDataFromJson(const nlohmann::json& root, const std::string& where)
{
  if (!root.is_object())
    throw std::runtime_error("Invalid .nam file [" + where + "]: root JSON value must be an object.");
  for (const char* key : {"version", "architecture", "config", "weights"})
    if (!root.contains(key))
      throw std::runtime_error("Invalid .nam file [" + where + "]: missing required key \"" + key + "\".");
  ModelData d;
  try
  {
    d.version = root.at("version").get<std::string>();
    d.architecture = root.at("architecture").get<std::string>();
    d.config = root.at("config");
    const auto& w = root.at("weights");
    if (!w.is_array())
      throw std::runtime_error("\"weights\" must be an array of numbers");
    d.weights.reserve(w.size());
    for (const auto& x : w)
    {
      if (!x.is_number())
        throw std::runtime_error("\"weights\" must be an array of numbers");
      d.weights.push_back(x.get<float>());
    }
    auto sr = root.find("sample_rate");
    if (sr != root.end() && !sr->is_null())
      d.expected_sample_rate = sr->get<double>();
    auto md = root.find("metadata");
    if (md != root.end())
      d.metadata = *md;
  }
  catch (const nlohmann::json::exception& e)
  {
    throw std::runtime_error("Invalid .nam file [" + where + "]: " + e.what());
  }
  catch (const std::runtime_error& e)
  {
    const std::string msg = e.what();
    if (msg.rfind("Invalid .nam file", 0) == 0)
      throw;
    throw std::runtime_error("Invalid .nam file [" + where + "]: " + msg);
  }
  return d;
}

namespace
{
void applyMetadata(DSP& dsp, const nlohmann::json& md)
{
  if (!md.is_object())
    return;
  auto num = [&](const char* key, void (DSP::*set)(double)) {
    auto it = md.find(key);
    if (it == md.end() || it->is_null())
      return;
    if (!it->is_number())
      throw std::runtime_error(std::string("Model metadata \"") + key + "\" must be a number or null");
    (dsp.*set)(it->get<double>());
  };
  num("loudness", &DSP::SetLoudness);
  num("input_level_dbu", &DSP::SetInputLevel);
  num("output_level_dbu", &DSP::SetOutputLevel);
}
} // namespace

std::unique_ptr<DSP> createDSP(ModelData data)
{
  verifyConfigVersion(data.version);
  ConfigParser parser = getConfigParser(data.architecture);
  std::unique_ptr<DSP> dsp;
  try
  {
    std::unique_ptr<ModelConfig> cfg = parser(data.config, data.expected_sample_rate);
    if (!cfg)
      throw std::runtime_error("Config parser for " + data.architecture + " returned no configuration");
    dsp = cfg->create(std::move(data.weights), data.expected_sample_rate);
    if (!dsp)
      throw std::runtime_error("Config for " + data.architecture + " built no model");
    applyMetadata(*dsp, data.metadata);
  }
  catch (const nlohmann::json::exception& e)
  {
    throw std::runtime_error(data.architecture + " config: " + e.what());
  }
  return dsp;
}

std::unique_ptr<DSP> loadModelFile(const std::string& path)
{
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    throw std::runtime_error("Could not validate .nam file [" + path + "]: file does not exist.");
  std::ifstream f(path, std::ios::binary);
  if (!f || S_ISDIR(st.st_mode))
    throw std::runtime_error("Could not validate .nam file [" + path + "]: file could not be read.");
  std::stringstream ss;
  ss << f.rdbuf();
  if (f.bad())
    throw std::runtime_error("Could not validate .nam file [" + path + "]: file could not be read.");
  nlohmann::json j;
  try
  {
    j = nlohmann::json::parse(ss.str());
  }
  catch (const nlohmann::json::parse_error& e)
  {
    throw std::runtime_error("Could not parse .nam file [" + path + "]: " + e.what());
  }
  return createDSP(modelDataFromJson(j, path));
}
} // namespace nam
