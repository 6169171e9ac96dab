#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <sys/stat.h>

#include "Budgets.h"
#include "Checks.h"
#include "Internal.h"
#include "nam/Limits.h"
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
  auto unsupported = [&] { throw std::runtime_error("Model config is an unsupported version " + version + "."); };
  // digits.digits.digits; a component of more than 9 digits is no version we know
  unsigned long v[3] = {0, 0, 0};
  size_t pos = 0;
  for (int part = 0; part < 3; ++part)
  {
    const size_t start = pos;
    while (pos < version.size() && version[pos] >= '0' && version[pos] <= '9')
      ++pos;
    const size_t digits = pos - start;
    if (digits == 0 || digits > 9)
      unsupported();
    v[part] = std::stoul(version.substr(start, digits));
    if (part < 2)
    {
      if (pos >= version.size() || version[pos] != '.')
        unsupported();
      ++pos;
    }
  }
  if (pos != version.size())
    unsupported();
  auto cmp = [&](unsigned long a, unsigned long b, unsigned long c) {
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

namespace
{
// What a model object holds, with its config and metadata left where they are: a container's submodels
// are built from their place in the container's config, so no level copies the levels below it.
struct RecordView
{
  std::string version, architecture;
  const nlohmann::json* config = nullptr;
  const nlohmann::json* metadata = nullptr;
  std::vector<float> weights;
  double expectedSampleRate = -1.0;
};

[[noreturn]] void invalid(const std::string& where, const std::string& msg)
{
  throw std::runtime_error("Invalid .nam file [" + where + "]: " + msg);
}

// Reserves the weight list against the current load's memory budget before it is allocated.
RecordView readRecord(const nlohmann::json& root, const std::string& where)
{
  if (!root.is_object())
    invalid(where, "root JSON value must be an object.");
  for (const char* key : {"version", "architecture", "config", "weights"})
    if (!root.contains(key))
      invalid(where, std::string("missing required key \"") + key + "\".");
  RecordView d;
  try
  {
    for (const char* key : {"version", "architecture"})
      if (!root.at(key).is_string())
        invalid(where, detail::wrongTypeMessage(root.at(key), key, "a string"));
    d.version = root.at("version").get<std::string>();
    d.architecture = root.at("architecture").get<std::string>();
    d.config = &root.at("config");
    const auto& w = root.at("weights");
    if (!w.is_array())
      invalid(where, "\"weights\" must be an array of numbers");
    if ((std::int64_t)w.size() > limits::kMaxWeights)
      invalid(where, "\"weights\" holds " + std::to_string(w.size()) + " values, above the limit of "
                       + std::to_string(limits::kMaxWeights));
    detail::reserveModelMemory(w.size() * sizeof(float), d.architecture + ": the weights");
    d.weights.reserve(w.size());
    for (const auto& x : w)
    {
      if (!x.is_number())
        invalid(where, "\"weights\" must be an array of numbers");
      // checked before the conversion, so that 1e39 is named as written rather than as infinity
      detail::requireWeightInRange(x.get<double>(), d.weights.size(), "Invalid .nam file [" + where + "]: \"weights\"");
      d.weights.push_back(x.get<float>());
    }
    auto sr = root.find("sample_rate");
    if (sr != root.end() && !sr->is_null())
    {
      if (!sr->is_number())
        invalid(where, detail::wrongTypeMessage(*sr, "\"sample_rate\"", "a number"));
      d.expectedSampleRate = sr->get<double>();
    }
    auto md = root.find("metadata");
    if (md != root.end())
      d.metadata = &*md;
  }
  catch (const nlohmann::json::exception& e)
  {
    invalid(where, e.what());
  }
  return d;
}

void applyMetadata(DSP& dsp, const nlohmann::json& md)
{
  if (!md.is_object())
    return;
  auto num = [&](const char* key, void (DSP::*set)(double)) {
    auto it = md.find(key);
    if (it == md.end() || it->is_null())
      return;
    if (!it->is_number())
      detail::wrongType(*it, std::string("Model metadata \"") + key + "\"", "a number or null");
    (dsp.*set)(it->get<double>());
  };
  num("loudness", &DSP::SetLoudness);
  num("input_level_dbu", &DSP::SetInputLevel);
  num("output_level_dbu", &DSP::SetOutputLevel);
}

// Models being built on this thread: a container builds its submodels inside its own build.
thread_local int tBuildDepth = 0;

struct BuildLevel
{
  BuildLevel()
  {
    if (tBuildDepth >= limits::kMaxModelNesting)
      throw std::runtime_error("Models nested inside containers exceed the limit of "
                               + std::to_string(limits::kMaxModelNesting) + " levels");
    ++tBuildDepth;
  }
  ~BuildLevel() { --tBuildDepth; }
  BuildLevel(const BuildLevel&) = delete;
  BuildLevel& operator=(const BuildLevel&) = delete;
};

std::unique_ptr<DSP> build(const std::string& version, const std::string& architecture, const nlohmann::json& config,
                           const nlohmann::json* metadata, std::vector<float> weights, double expectedSampleRate)
{
  const BuildLevel level;
  const detail::LoadBudget budget;
  verifyConfigVersion(version);
  if (!std::isfinite(expectedSampleRate))
    throw std::runtime_error("The expected sample rate must be a finite number");
  if ((std::int64_t)weights.size() > limits::kMaxWeights)
    throw std::runtime_error("The model has " + std::to_string(weights.size()) + " weights, above the limit of "
                             + std::to_string(limits::kMaxWeights));
  for (size_t i = 0; i < weights.size(); ++i) // a record built in memory has not been through readRecord
    detail::requireWeightInRange(weights[i], i, architecture);
  ConfigParser parser = getConfigParser(architecture);
  std::unique_ptr<DSP> dsp;
  try
  {
    std::unique_ptr<ModelConfig> cfg = parser(config, expectedSampleRate);
    if (!cfg)
      throw std::runtime_error("Config parser for " + architecture + " returned no configuration");
    dsp = cfg->create(std::move(weights), expectedSampleRate);
    if (!dsp)
      throw std::runtime_error("Config for " + architecture + " built no model");
    if (metadata)
      applyMetadata(*dsp, *metadata);
  }
  catch (const nlohmann::json::exception& e)
  {
    throw std::runtime_error(architecture + " config: " + e.what());
  }
  if (dsp->PrewarmSamples() > limits::kMaxPrewarmSamples)
    throw std::runtime_error(architecture + ": a prewarm of " + std::to_string(dsp->PrewarmSamples())
                             + " samples exceeds the limit of " + std::to_string(limits::kMaxPrewarmSamples));
  // a reset allocates these later; a huge block size asks for no more (see DSP::kMaxChunkFrames)
  detail::reserveModelMemory(dsp->BufferBytes(DSP::kMaxChunkFrames), architecture + ": the buffers");
  detail::requireWorkBudget(*dsp, architecture);
  return dsp;
}

template <class F>
auto refusingBadAlloc(const std::string& during, F&& f) -> decltype(f())
{
  try
  {
    return f();
  }
  catch (const std::bad_alloc&)
  {
    detail::outOfMemory(during);
  }
}

// Gives the pages of freed heap memory back to the system.
void releaseFreedHeap()
{
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Reads at most kMaxFileBytes + 1 bytes, so that a device or a growing file cannot make it read for ever.
std::string readFileText(const std::string& path)
{
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    throw std::runtime_error("Could not validate .nam file [" + path + "]: file does not exist.");
  std::ifstream f(path, std::ios::binary);
  if (!f || S_ISDIR(st.st_mode))
    throw std::runtime_error("Could not validate .nam file [" + path + "]: file could not be read.");
  auto tooLarge = [&] {
    throw std::runtime_error("Could not validate .nam file [" + path + "]: the file is larger than the limit of "
                             + std::to_string(limits::kMaxFileBytes) + " bytes.");
  };
  if (S_ISREG(st.st_mode) && st.st_size > limits::kMaxFileBytes)
    tooLarge();
  std::string text;
  if (S_ISREG(st.st_mode))
    text.reserve((size_t)st.st_size);
  char chunk[65536];
  while (f.read(chunk, sizeof chunk) || f.gcount() > 0)
  {
    text.append(chunk, (size_t)f.gcount());
    if ((std::int64_t)text.size() > limits::kMaxFileBytes)
      tooLarge();
  }
  if (f.bad())
    throw std::runtime_error("Could not validate .nam file [" + path + "]: file could not be read.");
  return text;
}

nlohmann::json parseText(const std::string text, const std::string& path)
{
  try
  {
    detail::checkJsonText(text);
    return nlohmann::json::parse(text);
  }
  catch (const std::bad_alloc&) // not a fault of the file: the outer refusal says what happened
  {
    throw;
  }
  catch (const std::exception& e) // the JSON library's parse and out_of_range errors, and the text limits
  {
    throw std::runtime_error("Could not parse .nam file [" + path + "]: " + e.what());
  }
}
} // namespace

ModelData modelDataFromJson(const nlohmann::json& root, const std::string& where)
{
  return refusingBadAlloc("while reading the model record", [&] {
    if (root.is_object())
      for (const char* key : {"config", "metadata"})
        if (root.contains(key))
          detail::checkJsonDepth(root[key], "Invalid .nam file [" + where + "]: " + key);
    RecordView v = readRecord(root, where);
    ModelData d;
    d.version = std::move(v.version);
    d.architecture = std::move(v.architecture);
    d.config = *v.config;
    if (v.metadata)
      d.metadata = *v.metadata;
    d.weights = std::move(v.weights);
    d.expected_sample_rate = v.expectedSampleRate;
    return d;
  });
}

std::unique_ptr<DSP> createDSP(ModelData data)
{
  return refusingBadAlloc("while building the model", [&] {
    detail::checkJsonDepth(data.config, "config");
    detail::checkJsonDepth(data.metadata, "metadata");
    const detail::LoadBudget budget;
    // the caller allocated this list; the model holds it while it is built
    detail::reserveModelMemory(data.weights.size() * sizeof(float), data.architecture + ": the weights");
    return build(data.version, data.architecture, data.config, &data.metadata, std::move(data.weights),
                 data.expected_sample_rate);
  });
}

namespace detail
{
std::unique_ptr<DSP> createNested(const nlohmann::json& object, const std::string& where)
{
  RecordView v = readRecord(object, where);
  return build(v.version, v.architecture, *v.config, v.metadata, std::move(v.weights), v.expectedSampleRate);
}
} // namespace detail

std::unique_ptr<DSP> loadModelFile(const std::string& path)
{
  std::unique_ptr<DSP> model = refusingBadAlloc("while loading [" + path + "]", [&] {
    const nlohmann::json j = parseText(readFileText(path), path); // the text is freed before the models are built
    const detail::LoadBudget budget; // from the weight list on, which readRecord reserves before reading it
    RecordView v = readRecord(j, path);
    return build(v.version, v.architecture, *v.config, v.metadata, std::move(v.weights), v.expectedSampleRate);
  });
  // The parsed document is millions of small allocations that the heap keeps once freed; the buffers a
  // reset allocates come from fresh pages, so without this the two would add up.
  releaseFreedHeap();
  return model;
}
} // namespace nam
