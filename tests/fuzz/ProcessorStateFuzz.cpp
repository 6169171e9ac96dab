// libFuzzer target: a state chunk through EqAudioProcessor::setStateInformation, as a host restores a
// saved project, then a save of whatever was restored. The oracle: a refused chunk changes nothing; an
// accepted one saves into a chunk that a fresh restore accepts and saves again byte for byte, so the
// plug-in never writes a state it cannot read back, nor one that reads back as other values. Seeds
// are chunks the plug-in writes (write them with KELVARO_FUZZ_WRITE_SEEDS=<folder>, see
// scripts/run-fuzz.sh); processor_state_fuzz.dict holds the tokens that once broke the restore.
#include "FuzzEntryPoints.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "EqAudioProcessor.h"
#include "StateRestore.h"

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;

// Two processors for the whole run, one restoring what the other saved: building one loads the
// nineteen models.
EqAudioProcessor& processor()
{
  static EqAudioProcessor* instance = [] {
    auto* p = new EqAudioProcessor();
    p->prepareToPlay(48000.0, 512);
    return p;
  }();
  return *instance;
}

EqAudioProcessor& secondProcessor()
{
  static auto* instance = new EqAudioProcessor();
  return *instance;
}

juce::MemoryBlock save(EqAudioProcessor& p)
{
  juce::MemoryBlock chunk;
  p.getStateInformation(chunk);
  return chunk;
}

[[noreturn]] void fail(const char* what, const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
  std::fprintf(stderr, "%s\nfirst:  %.*s\nsecond: %.*s\n", what, (int)first.getSize(), (const char*)first.getData(),
               (int)second.getSize(), (const char*)second.getData());
  std::abort();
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
  p.rememberChosenEditorScale(1.0);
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
  const auto accepted = StateRestore::treeFromChunk(data, (int)size, EqAudioProcessor::stateType, p.parameters).has_value();
  const auto before = save(p);
  p.setStateInformation(data, (int)size);
  const auto saved = save(p);

  if (!accepted)
  {
    if (saved != before)
      fail("a refused chunk changed the state", before, saved);
    return 0;
  }

  auto& again = secondProcessor();
  if (!StateRestore::treeFromChunk(saved.getData(), (int)saved.getSize(), EqAudioProcessor::stateType, again.parameters))
    fail("the plug-in refuses its own save", saved, saved);
  again.setStateInformation(saved.getData(), (int)saved.getSize());
  const auto savedAgain = save(again);
  if (savedAgain != saved)
    fail("a saved state reads back as another", saved, savedAgain);
  return 0;
}
