#include "StateRestoreProbe.h"

#include "../../common/ChildProcess.h"
#include "../../common/HostileStateChunks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

// The chunks a damaged project could hold, each restored through
// IComponent::setState by a fresh copy of this program: a crash or an endless
// loop there is what would take a host down.
TEST (VstHostileState, EveryHostileChunkIsRefusedAndChangesNothing)
{
    char folder[] = "/tmp/kelvaro-hostile-XXXXXX";
    ASSERT_NE (mkdtemp (folder), nullptr);
    const auto chunkFile = std::string (folder) + "/chunk";

    for (const auto& chunk : HostileStateChunks::all())
    {
        SCOPED_TRACE (chunk.what);
        std::ofstream (chunkFile, std::ios::binary | std::ios::trunc) << chunk.bytes;

        const auto outcome = runInChild (
            [&]
            {
                execl ("/proc/self/exe", "/proc/self/exe", stateRestoreProbeFlag, chunkFile.c_str(), nullptr);
                return 127;
            },
            0);

        EXPECT_TRUE (outcome.exitedWith (0)) << chunk.what << ": " << outcome.describe();
    }

    std::remove (chunkFile.c_str());
    rmdir (folder);
}
