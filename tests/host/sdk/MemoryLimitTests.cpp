#include "KelvaroSdkHost.h"

#include "../../common/ChildProcess.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Steinberg;

namespace
{
// Far above what an instance needs at any rate and block, far below what a model
// buffer sized for the whole host block asks for at a low rate (gigabytes).
constexpr rlim_t headroomBytes = 1024ull << 20;

enum ChildResult
{
    processedFiniteAudio = 0,
    noInstance = 10,
    preparationRefused,
    processRefused,
    nonFiniteOutput,
    threwAnException,
};

/** Runs in the forked child: builds an instance, prepares it and processes one full block. */
int prepareAndProcess (double sampleRate, int32 blockSize)
{
    auto instance = KelvaroSdkHost::createInstance();
    if (instance == nullptr)
        return noInstance;
    if (! instance->startProcessing (sampleRate, blockSize))
        return preparationRefused;

    ChannelBuffers input (2, std::vector<float> ((size_t) blockSize)), output (2, std::vector<float> ((size_t) blockSize));
    for (int32 i = 0; i < blockSize; ++i)
        input[0][(size_t) i] = input[1][(size_t) i] = (float) (0.12 * std::sin (2.0 * M_PI * 110.0 * i / sampleRate));

    if (instance->process (input, output, blockSize) != kResultOk)
        return processRefused;
    for (const auto& channel : output)
        for (float s : channel)
            if (! std::isfinite (s))
                return nonFiniteOutput;

    instance->stopProcessing();
    return processedFiniteAudio;
}
} // namespace

// A host that prepares at an odd rate with a long block (a validator does) must get an
// instance that fits in ordinary memory: each case runs in a child process whose
// address space is capped at what it already uses plus a gigabyte.
TEST (VstMemory, PreparesAndProcessesUnderAnAddressSpaceLimit)
{
    struct Case
    {
        double sampleRate;
        int32 blockSize;
    };

    for (const auto& c : { Case { 1234.57, 8192 }, Case { 384000.0, 8192 } })
    {
        std::fflush (nullptr);
        const pid_t child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            limitAddressSpaceToCurrentPlus (headroomBytes);
            int result = threwAnException;
            try
            {
                result = prepareAndProcess (c.sampleRate, c.blockSize);
            }
            catch (...) // std::bad_alloc when the instance asks for more than the limit
            {
            }
            _exit (result);
        }

        int status = 0;
        pid_t waited = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (3);
        while ((waited = waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (waited == 0)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            ADD_FAILURE() << c.sampleRate << " Hz / " << c.blockSize << ": no result within three minutes";
            continue;
        }

        EXPECT_TRUE (WIFEXITED (status)) << c.sampleRate << " Hz / " << c.blockSize << ": ended by signal "
                                          << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        if (WIFEXITED (status))
            EXPECT_EQ (WEXITSTATUS (status), processedFiniteAudio)
                << c.sampleRate << " Hz / " << c.blockSize << " (" << noInstance << " no instance, " << preparationRefused
                << " preparation refused, " << processRefused << " process refused, " << nonFiniteOutput
                << " non-finite output, " << threwAnException << " exception, e.g. out of memory)";
    }
}
