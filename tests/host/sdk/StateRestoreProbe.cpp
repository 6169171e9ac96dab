/*
 * Runs the three child-process probes. Each reads bytes from a file and makes instances from a
 * module loaded once per process. It restores a known state first so that any change shows, then
 * restores the file's bytes under an alarm and judges what the instance saves. Exit code 2 marks a
 * failed setup, kept apart from the probe's own verdict.
 */
#include "StateRestoreProbe.h"

#include "ChunkText.h"
#include "HostApplication.h"
#include "KelvaroSdkHost.h"
#include "ScriptedStream.h"
#include "WrapperTrailer.h"

#include "../../common/ChildProcess.h"

#include "../../common/HostileStateChunks.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>

#include <unistd.h>

namespace
{
// A restore of a few hundred bytes takes microseconds; the alarm only turns an
// endless loop into a clear failure.
constexpr unsigned restoreAlarmSeconds = 20;

// When no processor chunk is found, this returns a description of why, so two broken saves compare
// equal only when they fail the same way.
std::string processorXml (const std::string& componentState)
{
    const auto chunk = findProcessorChunk (componentState);
    return chunk.valid ? chunk.xml : "(no processor chunk: " + chunk.problem + ")";
}

std::string processorXml (Vst3Instance& instance)
{
    return processorXml (instance.saveState());
}

std::string readFile (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

/** The bundle, loaded once for the child's life, and a fresh instance of it. */
std::unique_ptr<Vst3Instance> makeInstance()
{
    // The statics keep the module and host context alive for the rest of the child, so a second
    // call reuses them. error is static because the module's initialiser writes into it.
    static std::string error;
    static const auto module = Vst3Module::load (KelvaroSdkHost::bundlePath(), error);
    static const auto host = Steinberg::owned (new HostApplication());
    auto instance = module != nullptr ? Vst3Instance::create (module->getFactory(), host, error) : nullptr;

    if (instance == nullptr)
        std::cerr << "no instance to restore into: " << error << std::endl;

    return instance;
}
} // namespace

int runStateRestoreProbe (const char* chunkFile)
{
    const auto hostile = readFile (chunkFile);
    const auto instance = makeInstance();

    if (instance == nullptr || hostile.empty())
        return 2;

    // The known state gives a baseline with preset name Known, so a hostile chunk that changes
    // anything shows up in the comparison.
    instance->restoreState (HostileStateChunks::knownState());
    const auto before = processorXml (*instance);

    if (before.find ("presetName=\"Known\"") == std::string::npos)
    {
        std::cerr << "the known state did not restore: " << before << std::endl;
        return 2;
    }

    // alarm(0) cancels the timer once restoreState returns; only a restore stuck past 20 seconds
    // raises SIGALRM, whose default action ends the child.
    alarm (restoreAlarmSeconds);
    instance->restoreState (hostile);
    alarm (0);

    const auto after = processorXml (*instance);

    if (after == before)
        return 0;

    std::cerr << "state before: " << before << "\nstate after:  " << after << std::endl;
    return 1;
}

int runStateRoundTripProbe (const char* chunkFile, const char* expectedBoost)
{
    const auto chunk = readFile (chunkFile);
    const auto first = makeInstance();
    const auto second = makeInstance();

    if (first == nullptr || second == nullptr || chunk.empty())
        return 2;

    // The known state goes in first, so a chunk that fails to restore leaves Known behind and
    // fails the Accepted check below.
    first->restoreState (HostileStateChunks::knownState());

    alarm (restoreAlarmSeconds);
    first->restoreState (chunk);
    const auto saved = first->saveState();
    // savedAgain matches restored only when what the first instance saved restores to the same
    // state.
    second->restoreState (saved);
    alarm (0);

    const auto restored = processorXml (saved);
    const auto savedAgain = processorXml (*second);
    const auto values = parameterValuesIn (restored);
    const auto boost = values.count ("boost") != 0 ? values.at ("boost") : -1.0;

    if (restored.find ("presetName=\"Accepted\"") != std::string::npos && std::abs (boost - std::stod (expectedBoost)) < 1.0e-6
        && savedAgain == restored)
        return 0;

    std::cerr << "restored:       " << restored << "\nrestored again: " << savedAgain << std::endl;
    return 1;
}

namespace
{
// A restore may take this much address space on top of what the instance holds: many
// times any state, far below the blocks a trusted size or count in the bytes asks for.
constexpr rlim_t restoreHeadroomBytes = 64ull << 20;

std::string presetNameIn (const std::string& xml)
{
    static const std::regex presetName (R"re(presetName="([^"]*)")re");
    std::smatch match;
    return std::regex_search (xml, match, presetName) ? match[1].str() : "(none)";
}

std::string reportOn (const std::string& componentState)
{
    const auto xml = processorXml (componentState);
    const auto values = parameterValuesIn (xml);
    const auto bypass = WrapperTrailer::bypassIn (componentState);

    // Gives one line, e.g. "Known 0.500000 on". to_string prints six decimals, and the bypass
    // reads unknown when the trailer yields no value.
    return presetNameIn (xml) + " " + (values.count ("boost") != 0 ? std::to_string (values.at ("boost")) : "(none)") + " "
         + (! bypass.has_value() ? "unknown" : *bypass ? "on" : "off");
}

bool restoreThrough (Vst3Instance& instance, Steinberg::IBStream& stream)
{
    if (instance.component().setState (&stream) != Steinberg::kResultOk)
        return false;

    // The stream is rewound so the controller reads the same bytes from the start.
    // setComponentState runs only when setState answered kResultOk.
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return instance.controller().setComponentState (&stream) == Steinberg::kResultOk;
}
} // namespace

std::string knownComponentState()
{
    return WrapperTrailer::withTrailer (HostileStateChunks::knownState(), true);
}

int runComponentStateProbe (const char* stateFile, const char* reportFile, const char* habitName)
{
    auto habit = ScriptedStream::Habit::plain;
    const auto state = readFile (stateFile);
    const auto instance = makeInstance();

    if (instance == nullptr || state.empty() || ! ScriptedStream::habitNamed (habitName, habit))
        return 2;

    instance->restoreState (knownComponentState());
    const auto before = reportOn (instance->saveState());

    // The baseline must start with Known and end with on, which are the known state's preset name
    // and the bypass its trailer sets.
    if (before.rfind ("Known ", 0) != 0 || before.substr (before.size() - 3) != " on")
    {
        std::cerr << "the known state did not restore: " << before << std::endl;
        return 2;
    }

    // The limit is set after the known restore, so only the scripted restore and the save that
    // follows run under it.
    limitAddressSpaceToCurrentPlus (restoreHeadroomBytes);
    const auto stream = Steinberg::owned (new ScriptedStream (state, habit));

    alarm (restoreAlarmSeconds);
    const auto accepted = restoreThrough (*instance, *stream);
    const auto after = reportOn (instance->saveState());
    alarm (0);

    // The report is always written and the probe exits 0; only the refusedMark prefix tells
    // whether the restore was accepted.
    std::ofstream (reportFile, std::ios::trunc) << (accepted ? "" : refusedMark) << after;
    return 0;
}
