// libFuzzer target: a state chunk through EqAudioProcessor::setStateInformation, as a host restores a
// saved project, then a save of whatever was restored. Seeds are chunks the plug-in writes (write them
// with KELVARO_FUZZ_WRITE_SEEDS=<folder>, see scripts/run-fuzz.sh).
#include "FuzzEntryPoints.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "EqAudioProcessor.h"

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;

// One processor for the whole run: building one loads the nineteen models.
EqAudioProcessor& processor()
{
  static EqAudioProcessor* instance = [] {
    auto* p = new EqAudioProcessor();
    p->prepareToPlay(48000.0, 512);
    return p;
  }();
  return *instance;
}

void writeSeed(const juce::File& folder, const juce::String& name, EqAudioProcessor& p)
{
  juce::MemoryBlock chunk;
  p.getStateInformation(chunk);
  folder.getChildFile(name).replaceWithData(chunk.getData(), chunk.getSize());
}

// The chunks the plug-in writes: its default state, one with every parameter moved and the editor
// scale chosen, and the default state after a restore (which adds "size").
void writeSeeds(const juce::File& folder)
{
  folder.createDirectory();
  EqAudioProcessor p;
  writeSeed(folder, "default.chunk", p);
  juce::MemoryBlock defaultChunk;
  p.getStateInformation(defaultChunk);
  const std::pair<const char*, float> moves[] = {{"boost", 0.73f}, {"input gain", 0.2f}, {"output gain", 0.9f}, {"engaged", 0.0f}};
  for (const auto& [id, value] : moves)
    if (auto* param = p.parameters.getParameter(id))
      param->setValueNotifyingHost(value);
  p.parameters.state.setProperty("size", 1.0, nullptr);
  writeSeed(folder, "moved.chunk", p);
  EqAudioProcessor restored;
  restored.setStateInformation(defaultChunk.getData(), (int)defaultChunk.getSize());
  writeSeed(folder, "restored.chunk", restored);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  juceRuntime = new juce::ScopedJuceInitialiser_GUI();
  if (const char* seeds = std::getenv("KELVARO_FUZZ_WRITE_SEEDS"))
  {
    writeSeeds(juce::File(juce::String(seeds)));
    std::exit(0);
  }
  processor();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > (size_t)std::numeric_limits<int>::max())
    return 0;
  auto& p = processor();
  p.setStateInformation(data, (int)size);
  juce::MemoryBlock saved;
  p.getStateInformation(saved);
  return 0;
}
