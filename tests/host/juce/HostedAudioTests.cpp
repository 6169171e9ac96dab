/*
 * Plays audio through the plug-in as JUCE's VST3 hosting sees it: the latency reported at several
 * sample rates, how the boost and engage settings change a tone's level, and that with the host's
 * bypass on an impulse leaves exactly the reported latency later, unchanged. Each test opens a
 * fresh instance through openPreparedKelvaro. The level test relies on renderToneRms measuring
 * only the second half of the blocks it plays.
 */
#include "JuceHostedKelvaro.h"

#include <algorithm>
#include <iostream>

TEST (JuceHostAudio, ReportsLatencyOnlyAwayFromTheModelRate)
{
    struct Case
    {
        double sampleRate;
        bool expectLatency;
    };

    // At 48 kHz no latency is expected; at 44.1 and 88.2 kHz some is. Each rate gets its own
    // instance, so one rate's preparation cannot carry into the next.
    for (const auto& c : { Case { 48000.0, false }, Case { 44100.0, true }, Case { 88200.0, true } })
    {
        SCOPED_TRACE (c.sampleRate);
        auto plugin = openPreparedKelvaro (c.sampleRate, 512);
        ASSERT_NE (plugin, nullptr);
        // Printed so the log shows the actual figure, since the checks below only look at whether
        // it is zero.
        std::cout << "latency at " << c.sampleRate << " Hz: " << plugin->getLatencySamples() << " samples\n";

        if (c.expectLatency)
            EXPECT_GT (plugin->getLatencySamples(), 0);
        else
            EXPECT_EQ (plugin->getLatencySamples(), 0);
    }
}

TEST (JuceHostAudio, BoostAutomationReachesTheSoundAndDisengagingPassesTheInput)
{
    constexpr int blockSize = 512;
    auto plugin = openPreparedKelvaro (48000.0, blockSize);
    ASSERT_NE (plugin, nullptr);
    auto* boost = parameterNamed (*plugin, "Boost");
    auto* engaged = parameterNamed (*plugin, "Engage");
    ASSERT_TRUE (boost != nullptr && engaged != nullptr);

    // The RMS of the tone renderToneRms plays in, about 0.126. The disengaged case must come out
    // at this level.
    const auto toneRms = juce::Decibels::decibelsToGain (-18.0);

    struct Case
    {
        float boost;
        bool engaged;
        double rms = 0.0;
    };

    // The cases run in order on one instance, so the third case only switches engage off and keeps
    // the 0.9 boost of the second.
    Case cases[] { { 0.1f, true }, { 0.9f, true }, { 0.9f, false } };

    for (auto& c : cases)
    {
        boost->setValueNotifyingHost (c.boost);
        engaged->setValueNotifyingHost (c.engaged ? 1.0f : 0.0f);
        // Long enough for the 200 ms model crossfade and the ramps to finish
        // inside the first half, which renderToneRms does not measure.
        c.rms = renderToneRms (*plugin, blockSize, 80);
        std::cout << "boost " << c.boost * 100.0f << (c.engaged ? " engaged" : " disengaged") << ": output RMS "
                  << juce::Decibels::gainToDecibels (c.rms) << " dBFS\n";
    }

    EXPECT_GT (cases[0].rms, 1.0e-3);
    // More than 1 dB louder, meaning a ratio above about 1.122, so a boost setting that had no
    // effect fails.
    EXPECT_GT (cases[1].rms, cases[0].rms * juce::Decibels::decibelsToGain (1.0))
        << "a higher boost setting should play louder";
    // Disengaged, the input passes through, so the output RMS must match the input tone's RMS to
    // within 0.1 percent.
    EXPECT_NEAR (cases[2].rms, toneRms, toneRms * 1.0e-3);
}

TEST (JuceHostAudio, BypassedAudioLeavesAtTheReportedLatency)
{
    // The impulse sits at sample 2148, which is offset 100 in block 4. The eight blocks give 4096
    // samples per channel.
    constexpr int blockSize = 512, numBlocks = 8, impulseAt = 4 * blockSize + 100;
    // Each channel gets a different value, so swapped or mixed channels fail the exact comparison.
    const float impulse[] = { 0.5f, -0.25f };

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = openPreparedKelvaro (rate, blockSize);
        ASSERT_NE (plugin, nullptr);
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (1.0f);
        const int latency = plugin->getLatencySamples();

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> output (2);

        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            // Only block 4 gives an offset inside the block: 2148 - 4 * 512 = 100.
            const int offset = impulseAt - block * blockSize;
            if (offset >= 0 && offset < blockSize)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, offset, impulse[c]);

            plugin->processBlock (buffer, midi);

            // Appending every block makes an index into output equal the absolute sample index of
            // the run.
            for (int c = 0; c < 2; ++c)
                output[(size_t) c].insert (output[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
        }

        for (int c = 0; c < 2; ++c)
        {
            const auto& out = output[(size_t) c];
            // Exact equality: bypassed audio must be the input delayed by the reported latency,
            // neither scaled nor filtered.
            EXPECT_EQ (out[(size_t) (impulseAt + latency)], impulse[c]) << "channel " << c << ", latency " << latency;
            const auto nonZero = std::count_if (out.begin(), out.end(), [] (float s) { return ! juce::exactlyEqual (s, 0.0f); });
            // One non-zero sample per channel, so an impulse that is smeared, doubled or leaked
            // into other samples fails.
            EXPECT_EQ (nonZero, 1) << "channel " << c;
        }
    }
}
