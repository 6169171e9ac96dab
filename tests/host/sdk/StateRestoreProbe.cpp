#include "StateRestoreProbe.h"

#include "ChunkText.h"
#include "HostApplication.h"
#include "KelvaroSdkHost.h"

#include "../../common/HostileStateChunks.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include <unistd.h>

namespace
{
// A restore of a few hundred bytes takes microseconds; the alarm only turns an
// endless loop into a clear failure.
constexpr unsigned restoreAlarmSeconds = 20;

std::string processorXml (Vst3Instance& instance)
{
    const auto chunk = findProcessorChunk (instance.saveState());
    return chunk.valid ? chunk.xml : "(no processor chunk: " + chunk.problem + ")";
}
} // namespace

int runStateRestoreProbe (const char* chunkFile)
{
    std::ifstream file (chunkFile, std::ios::binary);
    const std::string hostile ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

    std::string error;
    const auto module = Vst3Module::load (KelvaroSdkHost::bundlePath(), error);
    const auto host = Steinberg::owned (new HostApplication());
    const auto instance = module != nullptr ? Vst3Instance::create (module->getFactory(), host, error) : nullptr;

    if (instance == nullptr || ! file)
    {
        std::cerr << "no instance to restore into: " << error << std::endl;
        return 2;
    }

    instance->restoreState (HostileStateChunks::knownState());
    const auto before = processorXml (*instance);

    if (before.find ("presetName=\"Known\"") == std::string::npos)
    {
        std::cerr << "the known state did not restore: " << before << std::endl;
        return 2;
    }

    alarm (restoreAlarmSeconds);
    instance->restoreState (hostile);
    alarm (0);

    const auto after = processorXml (*instance);

    if (after == before)
        return 0;

    std::cerr << "state before: " << before << "\nstate after:  " << after << std::endl;
    return 1;
}
