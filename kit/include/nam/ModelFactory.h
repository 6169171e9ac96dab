#pragma once

#include <memory>
#include <string>

#include "nam/ArchitectureRegistry.h"
#include "nam/DSP.h"
#include "nam/ModelData.h"

namespace nam
{
// Version check of the format note's section 1.1. Throws std::runtime_error
// "Model config is an unsupported version <v>."; prints the partial-support line to std::cerr for 0.7.Z, Z > 0.
void verifyConfigVersion(const std::string& version);

// The model factory: version check, registry lookup, parser, build, metadata. Throws std::runtime_error
// with a clear message for a record it cannot use (JSON type errors inside the config are rethrown as
// std::runtime_error too; so are a size beyond nam/Limits.h and running out of memory). Nothing is
// allocated for processing and nothing is prewarmed here: call Reset(sampleRate, maxBlock) before
// processing (a model processed before any Reset outputs silence).
std::unique_ptr<DSP> createDSP(ModelData data);

// Reads and parses a .nam file with nlohmann_json and builds the model as createDSP does. The text is
// checked against the limits of nam/Limits.h (size, nesting, strings, values) before it is parsed, and
// every size in the model before anything is allocated. Every refusal, running out of memory included,
// is a std::runtime_error; one the JSON reader makes starts with "Could not parse .nam file [<path>]: ".
std::unique_ptr<DSP> loadModelFile(const std::string& path);

// The work the budget of nam/Limits.h (kMaxWork) prices the model at: its longest reset plus one
// second of audio, at the block size that makes them dearest. A load refuses a model above kMaxWork.
double EstimatedWork(const DSP& model);
} // namespace nam
