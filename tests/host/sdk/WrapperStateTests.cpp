// What a host hands back to IComponent::setState passes through the wrapper
// around the processor first: the wrapper finds its own private data (the
// host's bypass) at the end of the bytes and gives the processor the rest.
// Each state here comes from a damaged or hostile project, or from a host
// with an odd stream, and is restored by a fresh copy of this program.

#include "ScriptedStream.h"
#include "StateRestoreProbe.h"
#include "WrapperTrailer.h"

#include "KelvaroSdkHost.h"

#include "../../common/ChildProcess.h"
#include "../../common/HostileStateChunks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using WrapperTrailer::bypassTree;
using WrapperTrailer::compressedInt;
using WrapperTrailer::cString;
using WrapperTrailer::withTrailer;

namespace
{
struct ProbeFiles
{
    ProbeFiles()
    {
        if (mkdtemp (folder) != nullptr)
        {
            stateFile = std::string (folder) + "/state";
            reportFile = std::string (folder) + "/report";
        }
    }

    ~ProbeFiles()
    {
        std::remove (stateFile.c_str());
        std::remove (reportFile.c_str());
        rmdir (folder);
    }

    char folder[32] = "/tmp/kelvaro-wrapper-XXXXXX";
    std::string stateFile, reportFile;
};

/** Restores `state` in a child (after the known state: "Known", boost 20, bypass
    on) and returns what it then saved, or how the child failed. */
std::string restoreInChild (ProbeFiles& files, const std::string& state, ScriptedStream::Habit habit)
{
    std::ofstream (files.stateFile, std::ios::binary | std::ios::trunc) << state;
    std::remove (files.reportFile.c_str());

    const auto outcome = runInChild (
        [&]
        {
            execl ("/proc/self/exe", "/proc/self/exe", componentStateProbeFlag, files.stateFile.c_str(),
                   files.reportFile.c_str(), ScriptedStream::nameOf (habit), nullptr);
            return 127;
        },
        0);

    if (! outcome.exitedWith (0))
        return "the restore " + outcome.describe();

    std::ifstream report (files.reportFile);
    return { std::istreambuf_iterator<char> (report), std::istreambuf_iterator<char>() };
}

// The processor's chunk every row carries, unlike the known state in name and "boost".
const std::string chunk = HostileStateChunks::acceptedWith (R"( value="73")");
const std::string restored = "Accepted 73.000000";

// The known state, untouched, after setState or setComponentState refused.
const std::string refusedUnchanged = std::string (refusedMark) + "Known 20.000000 on";

std::string treeClaiming (std::int32_t properties)
{
    return cString (WrapperTrailer::magic) + compressedInt (properties);
}

/** A trailer around `tree` whose size field is the tree's true size. */
std::string withWholeTrailer (const std::string& tree)
{
    return withTrailer (chunk, tree, tree.size());
}

struct Case
{
    std::string what;
    std::string state;
    std::string expected;
    ScriptedStream::Habit habit = ScriptedStream::Habit::plain;
};

std::vector<Case> cases()
{
    using Habit = ScriptedStream::Habit;
    const auto tree = bypassTree (false);
    const auto exact = withTrailer (chunk, false);
    std::vector<Case> rows {
        { "the trailer as the wrapper writes it", exact, restored + " off" },
        { "no trailer at all", chunk, restored + " on" },
        { "the wrapper's state handed over 7 bytes at a time", exact, restored + " off", Habit::fewBytesPerRead },
        { "a stream that claims almost 100 MiB and holds a few hundred bytes", exact, restored + " off",
          Habit::claimsMoreThanHeld },
        // The sized read gives up; the plain read that follows gets the bytes.
        { "a stream whose first read reports -5 bytes", exact, restored + " off", Habit::negativeCount },
        // A byte the stream says it read counts, whatever status came with it.
        { "a file-like stream: no size, its one short read answering kResultFalse", exact, restored + " off",
          Habit::fileLike },
        { "one byte per read, the read of the last answering kResultFalse", exact, restored + " off",
          Habit::oneByteLastFails },
        // A count beyond what was asked for is not a count of bytes in the buffer.
        { "a stream reporting a byte more than asked for on every read", exact, refusedUnchanged,
          Habit::reportsMoreThanAsked },
        // A broken UTF-8 lead byte where the magic code would end.
        { "a state ending in a lone UTF-8 lead byte", chunk + "JUCEPrivateDat\xF4", restored + " on" },
        // Bodies behind an intact size field: nothing in them may be trusted.
        { "a tree of garbage", withWholeTrailer (std::string (40, '\xff')), restored + " on" },
        { "a tree claiming 2^31-1 properties", withWholeTrailer (treeClaiming (0x7fffffff)), restored + " on" },
        { "a tree claiming 2^31-1 children after its bypass",
          withWholeTrailer (tree.substr (0, tree.size() - 1) + compressedInt (0x7fffffff)),
          restored + " off" },
        { "a bypass followed by a binary value of 2^31-1 bytes",
          [&]
          {
              const auto body = treeClaiming (2) + cString ("Bypass") + compressedInt (1) + '\x03' + cString ("Junk")
                              + compressedInt (0x7fffffff) + '\x08' + std::string (16, 'j') + compressedInt (0);
              return withWholeTrailer (body);
          }(),
          restored + " on" },
        { "a tree whose property count is negative", withWholeTrailer (treeClaiming (-5)), restored + " on" },
    };

    // Size fields that do not describe the tree: the chunk in front is intact and restores.
    for (const std::uint64_t size : { std::uint64_t { 0 }, tree.size() + 100, std::uint64_t { 64 } << 10,
                                      std::uint64_t { 0x10000000 }, std::uint64_t { 0x7fffffff },
                                      std::uint64_t { 1 } << 63, ~std::uint64_t { 0 } - 999 })
        rows.push_back ({ "a trailer whose size field says " + std::to_string (size), withTrailer (chunk, tree, size),
                          restored + " on" });

    return rows;
}
} // namespace

TEST (VstWrapperState, TheTrailerTheWrapperWritesIsTheOneTheseStatesImitate)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->restoreState (knownComponentState()));

    const auto saved = instance->saveState();
    EXPECT_EQ (WrapperTrailer::bypassIn (saved), true);
    EXPECT_EQ (saved.substr (saved.size() - WrapperTrailer::magic.size()), WrapperTrailer::magic);
}

// No bytes can crash or stall the restore or make it allocate far beyond their
// size. An intact chunk in front of a damaged trailer restores, with the bypass
// left as it was; a damaged stream changes nothing.
TEST (VstWrapperState, DamagedTrailersAndOddStreamsRestoreTheChunkOrNothing)
{
    ProbeFiles files;
    ASSERT_FALSE (files.stateFile.empty());

    for (const auto& c : cases())
        EXPECT_EQ (restoreInChild (files, c.state, c.habit), c.expected) << c.what;
}
