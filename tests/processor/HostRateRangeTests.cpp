#include "EqAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct CapturingLogger final : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    };

    /** Prepares a stereo processor, then runs blocks of a tone with the boost moved after
        the first, so that a crossfade runs as well: at least three, and enough that the
        output holds 64 samples of the models' response beyond the latency's silence (a
        bound on the latency alone holds whatever the models do). The tone's frequency is
        a fixed fraction of the rate, so that it is no row of zeros at any rate (110 Hz
        sampled at 1 Hz is). Returns the largest output. */
    float prepareAndRun (EqAudioProcessor& processor, double rate, int block)
    {
        processor.prepareToPlay (rate, block);

        const int n = std::max (block, 1);
        const int blocks = std::max (3, (processor.getLatencySamples() + 64 + n - 1) / n);
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        float largest = 0.0f;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.12f * (float) std::sin (0.05 * (b * n + i)));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    largest = std::isfinite (buffer.getSample (c, i)) ? std::max (largest, std::abs (buffer.getSample (c, i)))
                                                                      : INFINITY;
            if (b == 0)
            {
                auto* boost = processor.parameters.getParameter ("boost");
                boost->setValueNotifyingHost (boost->convertTo0to1 (90.0f));
            }
        }
        return largest;
    }
}

// From 1 Hz to 768 kHz the models run, through the resampling containers away from
// their own rate, and every filter on the way stays stable, whatever the block size.
TEST (HostRates, EveryRateInTheRangeProcessesWithBoundedOutput)
{
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = {
        { 1.0, 2 },         { 1234.57, 8192 }, { 2000.0, 512 },    { 5000.0, 64 },
        { 8000.0, 8192 },   { 22050.0, 65536 }, { 44100.0, 0 },    { 384000.0, 8192 },
        { 768000.0, 65536 },
    };

    EqAudioProcessor processor;
    for (const auto& c : cases)
    {
        CapturingLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        const float largest = prepareAndRun (processor, c.rate, c.block);
        juce::Logger::setCurrentLogger (nullptr);

        // the model stage runs (through a container: no row is at the models' rate), so it
        // reports the container's latency; a stage passing its input through reports none
        EXPECT_GT (processor.getLatencySamples(), 0) << c.rate;
        EXPECT_EQ (logger.lines.size(), 1) << c.rate << ": " << logger.lines.joinIntoString (" | ");
        EXPECT_LT (largest, 4.0f) << c.rate << " Hz, block " << c.block;
    }
}

TEST (HostRates, OutsideTheRangeTheModelsAreBypassedWithOneLogLine)
{
    for (double rate : { 0.5, 1536000.0 })
    {
        EqAudioProcessor processor;
        CapturingLogger logger;
        juce::Logger::setCurrentLogger (&logger);
        const float largest = prepareAndRun (processor, rate, 512);
        juce::Logger::setCurrentLogger (nullptr);

        EXPECT_TRUE (processor.getModelEngine().isPassingThrough()) << rate;
        EXPECT_EQ (processor.getLatencySamples(), 0) << rate;
        ASSERT_EQ (logger.lines.size(), 2) << rate;
        EXPECT_TRUE (logger.lines[1].contains ("outside the supported 1 Hz to 768 kHz")) << logger.lines[1];
        EXPECT_LT (largest, 4.0f) << rate;
    }
}
