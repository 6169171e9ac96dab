/*
 * Drives the plug-in directly through the VST3 SDK by way of KelvaroSdkHost. The tests check that
 * output stays finite and is shaped by the plug-in, that latency is reported per rate and delays
 * the dry path by exactly that amount, and that non-finite input samples play as silence.
 * Parameter changes are sent as ParameterChanges at chosen blocks. Their IDs come from
 * vst3ParameterIdFor, so the tests depend on the hash rule rather than on the wrapper's answer.
 */
#include "KelvaroSdkHost.h"
#include "ParameterChanges.h"
#include "HostStream.h"

#include "../common/Vst3ParameterIdRule.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cmath>
#include <limits>
#include <iostream>

using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;

namespace
{
constexpr int32 blockSize = 512;

ChannelBuffers channels (size_t count)
{
    return silentChannels (count, blockSize);
}

// Builds one change that sets engaged to 0 at sample offset 0 of a block. The caller takes the
// pointer and wraps it with owned().
ParameterChanges* engagedOff()
{
    auto* changes = new ParameterChanges();
    changes->add (vst3ParameterIdFor (U"engaged"), 0, 0.0);
    return changes;
}
} // namespace

TEST (VstProcessing, SilenceStaysFiniteAndASignalIsShapedByTheModel)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->startProcessing (48000.0, blockSize));

    auto input = channels (2), output = channels (2);

    // Starting from silence, 100 blocks of zeros must give finite output before any signal
    // arrives.
    for (int block = 0; block < 100; ++block)
    {
        ASSERT_EQ (instance->process (input, output, blockSize), kResultOk);
        ASSERT_TRUE (allFinite (output)) << "silence, block " << block;
    }

    double sumSquares = 0.0, largestChange = 0.0;
    int64 counted = 0;

    for (int block = 0; block < 200; ++block)
    {
        // The test signal is indexed by absolute sample position, so it runs on continuously
        // across blocks.
        fillWithTestSignal (input, block * blockSize, 48000.0);
        ASSERT_EQ (instance->process (input, output, blockSize), kResultOk);
        ASSERT_TRUE (allFinite (output)) << "signal, block " << block;

        // Only signal blocks 100 to 199 are measured: 51200 frames on 2 channels, 102400 samples.
        if (block < 100)
            continue;

        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < blockSize; ++i)
            {
                sumSquares += output[c][i] * output[c][i];
                // Output is compared with the input at the same index. A difference above 1e-3
                // shows the signal was changed rather than passed through.
                largestChange = std::max (largestChange, std::abs (double (output[c][i]) - input[c][i]));
                ++counted;
            }
        }
    }

    const auto rms = std::sqrt (sumSquares / static_cast<double> (counted));
    std::cout << "output RMS " << rms << ", largest difference from the input " << largestChange << "\n";
    EXPECT_GT (rms, 1.0e-3);
    EXPECT_GT (largestChange, 1.0e-3);
}

TEST (VstProcessing, LatencyIsZeroOnlyAtTheModelRateAndDelaysTheDryPath)
{
    struct Case
    {
        double sampleRate;
        bool expectLatency;
    };

    for (const auto& c : { Case { 48000.0, false }, Case { 44100.0, true }, Case { 96000.0, true } })
    {
        SCOPED_TRACE (c.sampleRate);
        auto instance = KelvaroSdkHost::createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->startProcessing (c.sampleRate, blockSize));

        const auto latency = static_cast<int64> (instance->processor().getLatencySamples());
        std::cout << "latency at " << c.sampleRate << " Hz: " << latency << " samples\n";

        if (c.expectLatency)
            EXPECT_GT (latency, 0);
        else
            EXPECT_EQ (latency, 0);

        // With the pedal disengaged, once the mix ramp is over, the output is
        // exactly the input delayed by the latency the host was told about.
        auto input = channels (2), output = channels (2);
        std::vector<std::vector<float>> history (2);
        auto changes = owned (engagedOff());
        // Enough blocks to cover 15 ms, plus one. At 44100 Hz: 661.5 / 512 = 1.29, which rounds up
        // to 2, giving 3 blocks; at 96000 Hz: 2.81 rounds up to 3, giving 4 blocks.
        const int rampBlocks = static_cast<int> (std::ceil (0.015 * c.sampleRate / blockSize)) + 1;
        int mismatches = 0;

        for (int block = 0; block < rampBlocks + 20; ++block)
        {
            const auto start = static_cast<int64> (block) * blockSize;
            fillWithTestSignal (input, start, c.sampleRate);
            // The disengage change goes only with block 0; later blocks carry no changes.
            ASSERT_EQ (instance->process (input, output, blockSize, block == 0 ? changes.get() : nullptr), kResultOk);

            // All input is kept, so an output sample can be compared with the input sample that
            // came `latency` samples earlier, even in an earlier block.
            for (size_t ch = 0; ch < 2; ++ch)
                history[ch].insert (history[ch].end(), input[ch].begin(), input[ch].end());

            if (block < rampBlocks)
                continue;

            // The loop condition keeps the history index start + i - latency from going below
            // zero. The comparison is exact float equality, because the dry path must be a pure
            // delay.
            for (size_t ch = 0; ch < 2; ++ch)
                for (int64 i = 0; i < blockSize && start + i >= latency; ++i)
                    if (output[ch][static_cast<size_t> (i)] != history[ch][static_cast<size_t> (start + i - latency)])
                        ++mismatches;
        }

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (VstProcessing, NonFiniteInputPlaysAsSilenceEvenWhereTheDryCopyIsWeighedByZero)
{
    // Engaged, the dry copy enters the mix with weight zero, and zero times NaN is NaN.
    constexpr double rate = 44100.0;
    // Three bad samples, at indices 20000 to 20002. They fall in block 39, at offsets 32 to 34.
    constexpr int64 badFrom = 20000, badUntil = 20003;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    struct Case
    {
        const char* name;
        BlockChanges changes;
    };
    // Engaged; disengaged from the start; disengaging in block 39, the block where the bad samples
    // arrive; and the host's bypass turned on.
    const Case cases[] = {
        { "engaged", {} },
        { "disengaged", { { 0, { { vst3ParameterIdFor (U"engaged"), 0.0 } } } } },
        { "disengaging", { { static_cast<int> (badFrom / blockSize), { { vst3ParameterIdFor (U"engaged"), 0.0 } } } } },
        { "host bypass", { { 0, { { wrapperBypassParameterId, 1.0 } } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto poisonedInstance = KelvaroSdkHost::createInstance();
        auto cleanInstance = KelvaroSdkHost::createInstance();
        ASSERT_TRUE (poisonedInstance != nullptr && cleanInstance != nullptr);
        ASSERT_TRUE (poisonedInstance->startProcessing (rate, blockSize) && cleanInstance->startProcessing (rate, blockSize));

        const auto poisoned = [&] (int64 index, int channel)
        {
            // Adding the channel rotates the order of bad values: channel 0 gets NaN, +inf, -inf,
            // and channel 1 gets +inf, -inf, NaN.
            if (index >= badFrom && index < badUntil)
                return bad[static_cast<size_t> ((index - badFrom + channel) % 3)];
            return testSignal (index, rate, channel);
        };
        const auto clean = [&] (int64 index, int channel)
        {
            // The reference input has zeros at the same indices, so "silence" means whatever an
            // instance outputs when it is fed zeros there.
            return index >= badFrom && index < badUntil ? 0.0f : testSignal (index, rate, channel);
        };

        constexpr int numBlocks = 60;
        // Two fresh instances receive the same changes, so only the input differs. The 60 blocks
        // give 30720 samples, well past the bad samples.
        const auto played = record (*poisonedInstance, 2, 2, numBlocks, blockSize, poisoned, c.changes);
        const auto expected = record (*cleanInstance, 2, 2, numBlocks, blockSize, clean, c.changes);

        EXPECT_TRUE (allFinite (played.output));
        // An empty description means the two outputs matched; any other text describes where they
        // differ.
        EXPECT_EQ (describeDifference (played.output, expected.output), "")
            << "a bad sample should play as silence, and only that sample";
    }
}
