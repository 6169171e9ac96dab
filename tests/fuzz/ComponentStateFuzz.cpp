// libFuzzer target: a whole component state through IComponent::setState of the built Kelvaro.vst3,
// as a host hands back what a project holds, so that JUCE's VST3 wrapper (which finds its own private
// data, the host's bypass, at the end of the bytes) and the processor's restore are fuzzed together.
// The oracle: whatever was restored saves into a state that a second instance restores with the same
// parameters and bypass, and that second instance's save restores into itself unchanged. Its dictionary (component_state_fuzz.dict) holds the wrapper's trailer tokens;
// its corpus (corpus/component_state) states the wrapper writes and trailers damaged in known ways.
#include "FuzzEntryPoints.h"

#include "../host/sdk/HostApplication.h"
#include "../host/sdk/Vst3Instance.h"
#include "../host/sdk/Vst3Module.h"

#include <public.sdk/source/common/memorystream.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Steinberg;

namespace
{
struct Plugin
{
  std::unique_ptr<Vst3Module> module;
  IPtr<HostApplication> host = owned(new HostApplication());
  std::unique_ptr<Vst3Instance> first, second;
};

Plugin& plugin()
{
  static auto* loaded = [] {
    auto* p = new Plugin();
    std::string error;
    p->module = Vst3Module::load(KELVARO_BUILT_BUNDLE, error);
    if (p->module != nullptr)
    {
      p->first = Vst3Instance::create(p->module->getFactory(), p->host, error);
      p->second = Vst3Instance::create(p->module->getFactory(), p->host, error);
    }
    if (p->first == nullptr || p->second == nullptr)
    {
      std::fprintf(stderr, "component_state_fuzz: no instance of %s: %s\n", KELVARO_BUILT_BUNDLE, error.c_str());
      std::abort();
    }
    return p;
  }();
  return *loaded;
}

void restore(Vst3Instance& instance, const uint8_t* data, size_t size)
{
  auto stream = owned(new MemoryStream());
  int32 written = 0;
  stream->write(const_cast<uint8_t*>(data), static_cast<int32>(size), &written);
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  instance.component().setState(stream);
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  instance.controller().setComponentState(stream);
}

// The parameters, the end of the processor's chunk and the wrapper's trailer (the host's bypass): all
// of a saved state but the root's properties, to which a restore adds the editor scale.
std::string parametersAndBypass(const std::string& state)
{
  const auto firstParameter = state.find("<PARAM");
  return firstParameter == std::string::npos ? state : state.substr(firstParameter);
}

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second)
{
  std::fprintf(stderr, "%s\nfirst  (%zu bytes): %.*s\nsecond (%zu bytes): %.*s\n", what, first.size(), (int)first.size(),
               first.data(), second.size(), (int)second.size(), second.data());
  std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  plugin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // A stream holds at most 2 GiB; libFuzzer's -max_len keeps inputs far below that.
  if (size > (1u << 24))
    return 0;

  auto& p = plugin();
  restore(*p.first, data, size);
  const auto saved = p.first->saveState();

  if (saved.empty())
    fail("the restored instance saved nothing", saved, {});

  restore(*p.second, reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
  const auto savedAgain = p.second->saveState();

  if (parametersAndBypass(savedAgain) != parametersAndBypass(saved))
    fail("a saved state restores other parameters or another bypass", saved, savedAgain);

  restore(*p.second, reinterpret_cast<const uint8_t*>(savedAgain.data()), savedAgain.size());
  const auto savedOnceMore = p.second->saveState();

  if (savedOnceMore != savedAgain)
    fail("a restored state does not restore into itself", savedAgain, savedOnceMore);

  return 0;
}
