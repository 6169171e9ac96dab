// The host's bypass switch: bypassed audio must come out as late as the latency the
// plug-in reports, or the host's delay compensation shifts it, and every toggle of
// bypass or of the pedal's own footswitch jumps in time.

#include "HostStream.h"
#include "KelvaroSdkHost.h"

#include "../common/Vst3ParameterIdRule.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <iostream>

using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;

namespace
{
// With 512-sample blocks, settled is sample 1024, the first sample of the third block.
constexpr int32 blockSize = 512;
// Derived from the name by the same rule used for the plug-in's IDs.
constexpr Vst::ParamID engaged = vst3ParameterIdFor (U"engaged");
constexpr Vst::ParamID bypass = wrapperBypassParameterId;
// Latency is read from each instance, so each rate is checked against what it reports itself.
constexpr double sampleRates[] = { 44100.0, 48000.0 };

// By the third block the 15 ms engage ramp that a first-block change starts is over.
constexpr int64 settled = 2 * blockSize;

// Returns null either when creation fails, leaving the caller's ASSERT_NE to report it, or when
// processing cannot start, in which case it records a failure naming the rate.
std::unique_ptr<Vst3Instance> processingInstance (double sampleRate)
{
    auto instance = KelvaroSdkHost::createInstance();

    if (instance != nullptr && ! instance->startProcessing (sampleRate, blockSize))
    {
        ADD_FAILURE() << "processing did not start at " << sampleRate << " Hz";
        return nullptr;
    }

    return instance;
}

// Called only on a started instance, so it gives the latency the host would compensate for at that
// rate.
int64 reportedLatency (Vst3Instance& instance)
{
    const auto latency = static_cast<int64> (instance.processor().getLatencySamples());
    return latency;
}

/** Counts samples from `from` on where the output is not the input `latency` samples earlier. */
int64 samplesOutOfTime (const Recording& recording, int64 latency, int64 from)
{
    int64 count = 0;

    // Walks the output channels. Input channels are only looked up, so there may be fewer of them.
    for (size_t c = 0; c < recording.output.size(); ++c)
    {
        // An output channel past the last input channel is compared with that last input. For mono
        // to stereo, both sides are checked against input 0.
        const auto& in = recording.input[std::min (c, recording.input.size() - 1)];
        const auto& out = recording.output[c];

        // Starts no earlier than latency, because before that there is no input sample to compare
        // against. Equality is exact, so the delayed copy must be bit-identical.
        for (auto i = std::max (from, latency); i < static_cast<int64> (out.size()); ++i)
            if (out[static_cast<size_t> (i)] != in[static_cast<size_t> (i - latency)])
                ++count;
    }

    return count;
}
} // namespace

TEST (VstBypass, AnImpulseLeavesAtTheReportedLatencyWithBypassOnAndOff)
{
    struct Case
    {
        const char* name;
        double bypass, engaged;
    };
    // These are the cases in which the output should be the input delayed. An engaged, unbypassed
    // pedal changes the sound, so it is not a case here.
    const Case cases[] = {
        { "host bypass, pedal engaged", 1.0, 1.0 },
        { "host bypass, pedal disengaged", 1.0, 0.0 },
        { "no bypass, pedal disengaged", 0.0, 0.0 },
    };

    // Sample 4196 of the 6144 recorded, well past settled.
    constexpr int64 impulseAt = 8 * blockSize + 100;
    // The two channels get different values, so swapped or mixed channels fail.
    const auto impulse = [] (int64 index, int channel) { return index == impulseAt ? (channel == 0 ? 0.5f : -0.25f) : 0.0f; };

    for (const auto rate : sampleRates)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + c.name);
            auto instance = processingInstance (rate);
            ASSERT_NE (instance, nullptr);
            const auto latency = reportedLatency (*instance);
            std::cout << rate << " Hz, " << c.name << ": latency " << latency << " samples\n";

            // Two inputs, two outputs and twelve blocks, with both parameters set in block 0.
            const auto recording = record (*instance, 2, 2, 12, blockSize, impulse,
                                           { { 0, { { bypass, c.bypass }, { engaged, c.engaged } } } });

            for (size_t ch = 0; ch < 2; ++ch)
            {
                const auto& out = recording.output[ch];
                EXPECT_EQ (out[static_cast<size_t> (impulseAt + latency)], impulse (impulseAt, static_cast<int> (ch)))
                    << "channel " << ch;

                // From settled on, every sample other than the delayed impulse must be exactly
                // zero. Before settled, the engage ramp may still leave residue.
                int64 strays = 0;
                for (auto i = settled; i < static_cast<int64> (out.size()); ++i)
                    strays += (i != impulseAt + latency && out[static_cast<size_t> (i)] != 0.0f) ? 1 : 0;
                EXPECT_EQ (strays, 0) << "channel " << ch;
            }
        }
    }
}

// The pedal is disengaged throughout except while bypassed from block 9 to 12. The footswitch
// moves only under bypass (blocks 6 to 14), then bypass is toggled for single blocks at 18 and 21.
TEST (VstBypass, TogglingBypassAndEngageNeverMovesAudioInTime)
{
    // Disengaged, the pedal plays its input delayed by the latency; bypassed, too. The
    // footswitch is also moved while bypassed, which must not show either.
    const BlockChanges changes {
        { 0, { { engaged, 0.0 } } },
        { 6, { { bypass, 1.0 } } },
        { 9, { { engaged, 1.0 } } },
        { 12, { { engaged, 0.0 } } },
        { 15, { { bypass, 0.0 } } },
        { 18, { { bypass, 1.0 } } },
        { 19, { { bypass, 0.0 } } },
        { 21, { { bypass, 1.0 } } },
    };

    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        auto instance = processingInstance (rate);
        ASSERT_NE (instance, nullptr);
        const auto signal = [rate] (int64 index, int channel) { return testSignal (index, rate, channel); };
        // 24 blocks, so the last change at block 21 is followed by three blocks of output.
        const auto recording = record (*instance, 2, 2, 24, blockSize, signal, changes);
        // The latency is read after recording from the same instance. The whole run must be a
        // bit-exact delayed copy from settled on.
        EXPECT_EQ (samplesOutOfTime (recording, reportedLatency (*instance), settled), 0);
    }
}

TEST (VstBypass, AfterABypassThePedalSoundsAsIfItHadNeverBeenBypassed)
{
    // Models, resamplers and filters keep running under the bypass: when it ends, the
    // pedal carries on exactly as an instance that was never bypassed.
    constexpr int bypassFrom = 10, bypassUntil = 20, numBlocks = 30;

    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        auto bypassed = processingInstance (rate);
        auto reference = processingInstance (rate);
        ASSERT_TRUE (bypassed != nullptr && reference != nullptr);
        // Only the bypassed instance's latency is read; it is used only to check the bypassed
        // samples.
        const auto latency = reportedLatency (*bypassed);
        const auto signal = [rate] (int64 index, int channel) { return testSignal (index, rate, channel); };

        // Bypass covers blocks 10 to 19, samples 5120 to 10239.
        const auto withBypass = record (*bypassed, 2, 2, numBlocks, blockSize, signal,
                                        { { bypassFrom, { { bypass, 1.0 } } }, { bypassUntil, { { bypass, 0.0 } } } });
        // The reference gets no parameter changes at all.
        const auto withoutBypass = record (*reference, 2, 2, numBlocks, blockSize, signal);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            int64 differences = 0, outOfTime = 0;

            for (int64 i = 0; i < numBlocks * blockSize; ++i)
            {
                const auto sample = withBypass.output[ch][static_cast<size_t> (i)];

                // Inside the bypass, the output must be the delayed input. Everywhere else, before
                // and after, it must match the reference bit for bit.
                if (i >= bypassFrom * blockSize && i < bypassUntil * blockSize)
                    outOfTime += sample != withBypass.input[ch][static_cast<size_t> (i - latency)] ? 1 : 0;
                else
                    differences += sample != withoutBypass.output[ch][static_cast<size_t> (i)] ? 1 : 0;
            }

            EXPECT_EQ (outOfTime, 0) << "channel " << ch << " while bypassed";
            EXPECT_EQ (differences, 0) << "channel " << ch << " outside the bypass";
        }
    }
}

TEST (VstBypass, MonoToStereoPlaysTheDelayedInputOnBothSides)
{
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        auto instance = KelvaroSdkHost::createInstance();
        ASSERT_NE (instance, nullptr);
        // The arrangement has to be set before processing starts, which is why processingInstance
        // is not used here.
        ASSERT_TRUE (instance->setArrangements (SpeakerArr::kMono, SpeakerArr::kStereo));
        ASSERT_TRUE (instance->startProcessing (rate, blockSize));

        const auto signal = [rate] (int64 index, int channel) { return testSignal (index, rate, channel); };
        // One input, two outputs, bypassed from the very first block.
        const auto recording = record (*instance, 1, 2, 10, blockSize, signal, { { 0, { { bypass, 1.0 } } } });
        // No settling margin is needed when bypass starts at block 0. Both outputs are compared
        // with the single input.
        EXPECT_EQ (samplesOutOfTime (recording, reportedLatency (*instance), 0), 0);
    }
}
