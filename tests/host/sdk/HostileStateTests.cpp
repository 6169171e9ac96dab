#include "StateRestoreProbe.h"

#include "../../common/ChildProcess.h"
#include "../../common/HostileStateChunks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

// The chunks a damaged project could hold, each restored through
// IComponent::setState by a fresh copy of this program: a crash or an endless
// loop there is what would take a host down.
namespace
{
/** A folder of its own for the chunk each child reads, gone when the test ends. */
struct ChunkFolder
{
    ChunkFolder()
    {
        if (mkdtemp (folder) != nullptr)
            chunkFile = std::string (folder) + "/chunk";
    }

    ~ChunkFolder()
    {
        std::remove (chunkFile.c_str());
        rmdir (folder);
    }

    const std::string& write (const std::string& bytes)
    {
        std::ofstream (chunkFile, std::ios::binary | std::ios::trunc) << bytes;
        return chunkFile;
    }

    char folder[32] = "/tmp/kelvaro-hostile-XXXXXX";
    std::string chunkFile;
};

template <typename... Arguments>
ChildOutcome runProbe (const char* flag, Arguments... arguments)
{
    return runInChild (
        [&]
        {
            execl ("/proc/self/exe", "/proc/self/exe", flag, arguments..., nullptr);
            return 127;
        },
        0);
}
} // namespace

TEST (VstHostileState, EveryHostileChunkIsRefusedAndChangesNothing)
{
    ChunkFolder folder;
    ASSERT_FALSE (folder.chunkFile.empty());

    for (const auto& chunk : HostileStateChunks::all())
    {
        const auto outcome = runProbe (stateRestoreProbeFlag, folder.write (chunk.bytes).c_str());
        EXPECT_TRUE (outcome.exitedWith (0)) << chunk.what << ": " << outcome.describe();
    }
}

// Chunks that JUCE's own reading mishandled, through IComponent::setState: each
// restores what it says, and what is saved from it restores to the same.
TEST (VstHostileState, ChunksJuceMisreadRestoreWhatTheySayAndSaveIntoChunksThatRestore)
{
    ChunkFolder folder;
    ASSERT_FALSE (folder.chunkFile.empty());

    for (const auto& chunk : HostileStateChunks::misreadByJuce())
    {
        const auto outcome = runProbe (stateRoundTripProbeFlag, folder.write (chunk.bytes).c_str(),
                                       std::to_string (chunk.boost).c_str());
        EXPECT_TRUE (outcome.exitedWith (0)) << chunk.what << ": " << outcome.describe();
    }
}
