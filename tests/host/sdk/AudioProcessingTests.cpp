#include "KelvaroSdkHost.h"
#include "ParameterChanges.h"

#include "../common/Vst3ParameterIdRule.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cmath>
#include <iostream>

using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;

namespace
{
constexpr int32 blockSize = 512;

/** A 220 Hz tone at about -18 dBFS with a little deterministic noise on top, so
    that a delayed copy can be told apart from the original at every sample. */
float testSignal (int64 index, double sampleRate, int channel)
{
    const auto phase = 2.0 * M_PI * 220.0 * static_cast<double> (index) / sampleRate;
    auto hash = static_cast<uint32> (index * 2654435761u + static_cast<uint32> (channel) * 40503u);
    hash ^= hash >> 15;
    const auto noise = static_cast<double> (hash & 0xffff) / 65535.0 - 0.5;
    return static_cast<float> (0.125 * std::sin (phase + channel) + 0.01 * noise);
}

void fill (ChannelBuffers& buffers, int64 start, double sampleRate)
{
    for (size_t c = 0; c < buffers.size(); ++c)
        for (size_t i = 0; i < buffers[c].size(); ++i)
            buffers[c][i] = testSignal (start + static_cast<int64> (i), sampleRate, static_cast<int> (c));
}

ChannelBuffers channels (size_t count)
{
    return ChannelBuffers (count, std::vector<float> (blockSize, 0.0f));
}

bool allFinite (const ChannelBuffers& buffers)
{
    for (const auto& channel : buffers)
        for (auto s : channel)
            if (! std::isfinite (s))
                return false;

    return true;
}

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

    for (int block = 0; block < 100; ++block)
    {
        ASSERT_EQ (instance->process (input, output, blockSize), kResultOk);
        ASSERT_TRUE (allFinite (output)) << "silence, block " << block;
    }

    double sumSquares = 0.0, largestChange = 0.0;
    int64 counted = 0;

    for (int block = 0; block < 200; ++block)
    {
        fill (input, block * blockSize, 48000.0);
        ASSERT_EQ (instance->process (input, output, blockSize), kResultOk);
        ASSERT_TRUE (allFinite (output)) << "signal, block " << block;

        if (block < 100)
            continue;

        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < blockSize; ++i)
            {
                sumSquares += output[c][i] * output[c][i];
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
        const int rampBlocks = static_cast<int> (std::ceil (0.015 * c.sampleRate / blockSize)) + 1;
        int mismatches = 0;

        for (int block = 0; block < rampBlocks + 20; ++block)
        {
            const auto start = static_cast<int64> (block) * blockSize;
            fill (input, start, c.sampleRate);
            ASSERT_EQ (instance->process (input, output, blockSize, block == 0 ? changes.get() : nullptr), kResultOk);

            for (size_t ch = 0; ch < 2; ++ch)
                history[ch].insert (history[ch].end(), input[ch].begin(), input[ch].end());

            if (block < rampBlocks)
                continue;

            for (size_t ch = 0; ch < 2; ++ch)
                for (int64 i = 0; i < blockSize && start + i >= latency; ++i)
                    if (output[ch][static_cast<size_t> (i)] != history[ch][static_cast<size_t> (start + i - latency)])
                        ++mismatches;
        }

        EXPECT_EQ (mismatches, 0);
    }
}

TEST (VstProcessing, BypassInMonoToStereoPlaysTheInputLeftAndSilenceRight)
{
    auto instance = KelvaroSdkHost::createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->setArrangements (SpeakerArr::kMono, SpeakerArr::kStereo));
    ASSERT_TRUE (instance->startProcessing (48000.0, blockSize));

    auto input = channels (1), output = channels (2);
    auto bypassOn = owned (new ParameterChanges());
    bypassOn->add (wrapperBypassParameterId, 0, 1.0);

    for (int block = 0; block < 10; ++block)
    {
        fill (input, block * blockSize, 48000.0);
        std::fill (output[1].begin(), output[1].end(), 0.5f);
        ASSERT_EQ (instance->process (input, output, blockSize, block == 0 ? bypassOn.get() : nullptr), kResultOk);

        if (block == 0)
            continue;

        SCOPED_TRACE (block);
        EXPECT_EQ (output[0], input[0]);
        EXPECT_EQ (output[1], std::vector<float> (blockSize, 0.0f));
    }
}
