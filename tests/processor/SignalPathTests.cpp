/*
 * Tests of the processor's audio path, driven through a Rig that sets a bus layout and the engage
 * state, prepares the processor, and feeds a mono signal in blocks. The tests check the line
 * logged on preparation, the reported latency, the 15 ms engage ramp and the delay of the dry
 * path. They also check how the level meters rise and fall, that the input gain ramp survives
 * re-preparation, and that one call processes at most 8192 samples. Denormals are flushed, and
 * non-finite input never reaches the output: it plays as silence for that one sample.
 */
#include "EqAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    using Set = juce::AudioChannelSet;

    struct Rig
    {
        // The layout and the engage state are set before prepareToPlay, so preparation sees the
        // final channel counts. Starting disengaged therefore begins dry with no ramp. EXPECT_TRUE
        // reports a refused layout but lets the rig go on.
        Rig (Set in, Set out, double rate, int block, bool engaged = true)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            EXPECT_TRUE (processor.setBusesLayout (layout));
            setParameter ("engaged", engaged ? 1.0f : 0.0f);
            processor.prepareToPlay (rate, block);
        }

        // Converts plain units to the normalised value and sets it through the notifying path, as
        // host automation would.
        void setParameter (const char* id, float plainValue)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        // Input and output share one buffer in place, so it needs the larger channel count; mono
        // to stereo needs two channels.
        int channels() const
        {
            return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        }

        // Runs a mono signal (copied to every input channel) in blocks and returns
        // the output channels concatenated.
        std::vector<std::vector<float>> run (const std::vector<float>& signal, int block)
        {
            // One vector per output channel, each growing by one block per loop.
            std::vector<std::vector<float>> result ((size_t) processor.getTotalNumOutputChannels());
            juce::MidiBuffer midi;

            for (size_t start = 0; start < signal.size(); start += (size_t) block)
            {
                const int n = (int) std::min ((size_t) block, signal.size() - start);
                // A fresh buffer is cleared each block, so channels without an input, such as the
                // right output of mono to stereo, start at zero.
                juce::AudioBuffer<float> buffer (channels(), n);
                buffer.clear();
                for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
                    buffer.copyFrom (c, 0, signal.data() + start, n);

                // hostBypassed picks the host's bypass entry point instead of normal processing.
                if (hostBypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);

                // Only n samples are appended, so a shorter last block adds just what it holds.
                for (int c = 0; c < processor.getTotalNumOutputChannels(); ++c)
                    result[(size_t) c].insert (result[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
            }
            return result;
        }

        EqAudioProcessor processor;
        bool hostBypassed = false;
    };

    // Each sample's phase is computed from its index, so slices of one sine join without a jump.
    std::vector<float> sine (int length, double frequency, double rate, float amplitude)
    {
        std::vector<float> s ((size_t) length);
        for (int i = 0; i < length; ++i)
            s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
        return s;
    }

    // Collects every logged message, so the exact text of each line can be compared.
    struct CapturingLogger final : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    };

    // Returns the first index of the largest absolute value, since ties keep the earlier one. An
    // empty signal gives 0.
    size_t peakIndex (const std::vector<float>& s)
    {
        size_t best = 0;
        for (size_t i = 1; i < s.size(); ++i)
            if (std::abs (s[i]) > std::abs (s[best]))
                best = i;
        return best;
    }
}

TEST (Preparation, LogsEveryCallWithTheValuesPassed)
{
    struct Case
    {
        double rate;
        int block;
        const char* line;
    };
    // The values are logged as passed, even a block size of 0 or -5.
    const Case cases[] = {
        { 44100.0, 512, "=== Dunmere prepareToPlay === sampleRate: 44100 samplesPerBlock: 512" },
        { 48000.0, 0, "=== Dunmere prepareToPlay === sampleRate: 48000 samplesPerBlock: 0" },
        { 96000.0, -5, "=== Dunmere prepareToPlay === sampleRate: 96000 samplesPerBlock: -5" },
    };

    EqAudioProcessor processor;
    CapturingLogger logger;
    // The logger is installed only around the three calls and removed before it goes out of scope.
    juce::Logger::setCurrentLogger (&logger);
    for (const auto& c : cases)
        processor.prepareToPlay (c.rate, c.block);
    juce::Logger::setCurrentLogger (nullptr);

    // One line per call: three calls, three lines.
    ASSERT_EQ (logger.lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (logger.lines[i], cases[i].line);
}

TEST (Preparation, LatencyIsZeroAtTheModelRateAndTheResamplersElsewhere)
{
    for (double rate : { 48000.0, 44100.0, 88200.0, 96000.0 })
    {
        EqAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        // The processor reports the engine's latency: 0 at the models' 48000 Hz and positive at
        // every other rate.
        EXPECT_EQ (processor.getLatencySamples(), processor.getModelEngine().getLatencySamples()) << rate;
        if (juce::exactlyEqual (rate, 48000.0))
        {
            EXPECT_EQ (processor.getLatencySamples(), 0);
        }
        else
            EXPECT_GT (processor.getLatencySamples(), 0) << rate;
        // Preparation resets both meters to -100 dB, the bottom of their scale.
        EXPECT_EQ (processor.getInputLevelDb(), -100.0f);
        EXPECT_EQ (processor.getOutputLevelDb(), -100.0f);
    }
}

TEST (BlockProcessing, EngageRampLastsFifteenMilliseconds)
{
    struct Case
    {
        double rate;
        int rampLength;
    };
    // 15 ms of samples: 44100 × 0.015 = 661.5 is taken as 661, 48000 gives 720 and 96000 gives
    // 1440.
    const Case cases[] = { { 44100.0, 661 }, { 48000.0, 720 }, { 96000.0, 1440 } };

    for (const auto& c : cases)
    {
        Rig rig (Set::mono(), Set::mono(), c.rate, 2048);
        const std::vector<float> level (8192, 0.1f);
        // 8192 engaged samples come first so the path is settled before disengaging. A constant
        // 0.1 looks the same however far the dry path delays it, so exact equality holds at every
        // rate.
        rig.run (level, 2048);

        rig.setParameter ("engaged", 0.0f);
        const auto out = rig.run (std::vector<float> (2048, 0.1f), 2048)[0];

        // Sample rampLength - 2 still carries some wet signal, while every sample from rampLength
        // - 1 onward is exactly the dry input.
        EXPECT_NE (out[(size_t) c.rampLength - 2], 0.1f) << c.rate;
        for (size_t i = (size_t) c.rampLength - 1; i < out.size(); ++i)
            ASSERT_EQ (out[i], 0.1f) << c.rate << " at " << i;
    }
}

TEST (BlockProcessing, BypassedAtPreparationIsDryFromTheFirstSample)
{
    // Disengaged from preparation at 48000 Hz, with no latency: the output equals the input bit
    // for bit from the first sample.
    Rig rig (Set::stereo(), Set::stereo(), 48000.0, 512, false);
    const auto input = sine (512, 440.0, 48000.0, 0.5f);
    const auto out = rig.run (input, 512);
    EXPECT_EQ (out[0], input);
    EXPECT_EQ (out[1], input);
}

TEST (BlockProcessing, ChannelsFollowTheBusLayout)
{
    // Mono in, stereo out: the right channel is cleared, then gets the left one's signal.
    {
        // Mono in, stereo out: both outputs must match sample for sample.
        Rig rig (Set::mono(), Set::stereo(), 44100.0, 512);
        const auto out = rig.run (sine (4096, 220.0, 44100.0, 0.3f), 512);
        EXPECT_EQ (out[0], out[1]);
    }

    // Stereo, bypassed: each output keeps its own delayed input.
    {
        // 44100 Hz gives a positive latency. Opposite ramps on the two channels show that each
        // output carries its own input rather than a mix.
        Rig rig (Set::stereo(), Set::stereo(), 44100.0, 512, false);
        const int latency = rig.processor.getLatencySamples();
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, (float) i);
            buffer.setSample (1, i, -(float) i);
        }
        juce::MidiBuffer midi;
        rig.processor.processBlock (buffer, midi);
        for (int i = latency; i < 512; ++i)
        {
            // Output sample i is input sample i - latency. The first latency samples come from the
            // delay line's start and are not checked.
            ASSERT_EQ (buffer.getSample (0, i), (float) (i - latency));
            ASSERT_EQ (buffer.getSample (1, i), -(float) (i - latency));
        }
    }
}

TEST (BlockProcessing, DryPathIsDelayedByTheReportedLatency)
{
    // The engine's own tests show the wet click arriving after the same latency.
    std::vector<float> click (16384, 0.0f);
    // A single click at sample 4000 makes the delay readable as the position of the peak.
    click[4000] = 0.5f;

    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        Rig dry (Set::mono(), Set::mono(), rate, 512, false);
        const auto out = dry.run (click, 512)[0];
        // The peak lands exactly latency samples later with its 0.5 unchanged, so the dry delay
        // moves whole samples without smoothing them.
        EXPECT_EQ ((int) peakIndex (out), 4000 + dry.processor.getLatencySamples()) << rate;
        EXPECT_EQ (out[peakIndex (out)], 0.5f) << rate;
    }
}

TEST (BlockProcessing, LevelsRiseAtOnceAndFallLinearly)
{
    // Blocks of 480 samples are 10 ms at 48000 Hz.
    Rig rig (Set::mono(), Set::mono(), 48000.0, 480);
    rig.run (sine (480, 1000.0, 48000.0, 0.5f), 480);
    const float loud = rig.processor.getInputLevelDb();
    // A 0.5 sine has an RMS of 0.5/√2, and 20·log10(0.354) ≈ -9.03 dB, so the meter reads RMS. At
    // 1000 Hz the block holds exactly ten cycles.
    EXPECT_NEAR (loud, -9.03f, 0.05f);

    // The first quiet block starts the fall; each later one moves it 480 of 24000 steps.
    const std::vector<float> silence (480, 0.0f);
    // Block 1 starts the fall and blocks 2 to 26 each move it 480 steps: 25 × 480 = 12000 of
    // 24000. That puts the level halfway, in dB, between the loud reading and -100.
    for (int block = 1; block <= 26; ++block)
        rig.run (silence, 480);
    EXPECT_NEAR (rig.processor.getInputLevelDb(), loud + (-100.0f - loud) * 0.5f, 0.01f);

    // After block 50, 49 × 480 = 23520 steps are still short of 24000, so the level stays above
    // -100. The 51st block reaches 24000 and lands exactly on -100.
    for (int block = 27; block <= 50; ++block)
        rig.run (silence, 480);
    EXPECT_GT (rig.processor.getInputLevelDb(), -100.0f);
    rig.run (silence, 480);
    EXPECT_FLOAT_EQ (rig.processor.getInputLevelDb(), -100.0f);

    // A louder block shows at once.
    rig.run (sine (480, 1000.0, 48000.0, 0.05f), 480);
    EXPECT_NEAR (rig.processor.getInputLevelDb(), -29.03f, 0.05f);
}

TEST (BlockProcessing, InputGainRampsOnceAndSurvivesPreparation)
{
    Rig rig (Set::mono(), Set::mono(), 48000.0, 512);
    // With 6 dB of input gain, a steady 0.1 should read 20·log10(0.1) + 6 = -14 dB once the gain
    // has arrived.
    rig.setParameter ("input gain", 6.0f);
    const std::vector<float> level (512, 0.1f);

    rig.run (level, 512);
    const float expected = juce::Decibels::gainToDecibels (0.1f * std::pow (10.0f, 6.0f / 20.0f));
    // The first block reads more than 3 dB below -14, so the gain ramps in rather than jumping.
    EXPECT_LT (rig.processor.getInputLevelDb(), expected - 3.0f);

    for (int block = 0; block < 20; ++block)
        rig.run (level, 512);
    EXPECT_NEAR (rig.processor.getInputLevelDb(), expected, 0.01f);

    // Right after a fresh prepareToPlay the reading is already -14 dB, so preparation keeps the
    // reached gain instead of ramping again from 0 dB.
    rig.processor.prepareToPlay (48000.0, 512);
    rig.run (level, 512);
    EXPECT_NEAR (rig.processor.getInputLevelDb(), expected, 0.01f);
}

TEST (BlockProcessing, OnlyTheBufferCapacityIsProcessed)
{
    Rig rig (Set::mono(), Set::mono(), 48000.0, 512);
    // One call of 10000 samples, more than the 512 the processor was prepared for.
    juce::AudioBuffer<float> buffer (1, 10000);
    for (int i = 0; i < 10000; ++i)
        buffer.setSample (0, i, 0.25f);
    juce::MidiBuffer midi;
    rig.processor.processBlock (buffer, midi);

    // Sample 8191 is changed by the engaged path, and samples 8192 onward keep their 0.25, so one
    // call processes at most 8192 samples.
    EXPECT_NE (buffer.getSample (0, 8191), 0.25f);
    for (int i = 8192; i < 10000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.25f) << i;
}

TEST (BlockProcessing, RecoversFromNonFiniteInput)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        Rig rig (Set::stereo(), Set::stereo(), rate, 512);
        // NaN, +infinity and -infinity arrive at samples 10, 20 and 30 of the first block.
        auto poisoned = sine (512, 440.0, rate, 0.3f);
        poisoned[10] = std::numeric_limits<float>::quiet_NaN();
        poisoned[20] = std::numeric_limits<float>::infinity();
        poisoned[30] = -std::numeric_limits<float>::infinity();
        rig.run (poisoned, 512);

        // Clean input for longer than the models' memory.
        const auto out = rig.run (sine ((int) rate / 2, 440.0, rate, 0.3f), 512);
        for (const auto& channel : out)
            for (size_t i = channel.size() - 2048; i < channel.size(); ++i)
                ASSERT_TRUE (std::isfinite (channel[i])) << rate << " at " << i;
        EXPECT_TRUE (std::isfinite (rig.processor.getInputLevelDb()));
        EXPECT_GT (rig.processor.getOutputLevelDb(), -60.0f) << rate;
    }
}

// Whatever arrives, finite or not, and at the loudest settings, nothing that is
// not finite leaves the plug-in, engaged or not, and the signal path recovers
// once the input is sound again.
TEST (BlockProcessing, NothingNonFiniteLeavesForAnyInputAtTheLoudestSettings)
{
    // Each burst value is run at both rates and in all three modes: engaged, disengaged and host
    // bypass.
    constexpr float largest = std::numeric_limits<float>::max();
    const std::pair<const char*, float> burstValues[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() }, { "infinity", std::numeric_limits<float>::infinity() },
        { "largest finite", largest }, { "largest finite, negative", -largest }, { "1e30", 1.0e30f },
    };
    struct Mode
    {
        const char* name;
        bool engaged, hostBypassed;
    };
    const Mode modes[] = { { "engaged", true, false }, { "disengaged", false, false }, { "host bypass", true, true } };

    for (double rate : { 48000.0, 44100.0 })
    {
        for (const auto& [valueName, value] : burstValues)
        {
            for (const auto& mode : modes)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + valueName + ", " + mode.name);
                // Mono in: a stereo pair of such samples would already overflow in its mono sum.
                Rig rig (Set::mono(), Set::stereo(), rate, 512, mode.engaged);
                rig.hostBypassed = mode.hostBypassed;
                // The loudest settings, 12 dB in and 20 dB out, give finite but huge values the
                // most room to overflow.
                rig.setParameter ("input gain", 12.0f);
                rig.setParameter ("output gain", 20.0f);

                auto input = sine ((int) rate / 2, 220.0, rate, 0.25f);
                // 600 samples, 4000 to 4599, are replaced by the burst value.
                std::fill (input.begin() + 4000, input.begin() + 4600, value);
                input.insert (input.end(), input.begin() + 4600, input.end());

                const auto out = rig.run (input, 512);
                for (const auto& channel : out)
                    for (size_t i = 0; i < channel.size(); ++i)
                        ASSERT_TRUE (std::isfinite (channel[i])) << "at " << i;

                EXPECT_TRUE (std::isfinite (rig.processor.getInputLevelDb()));
                // An output level above -30 dB after the burst shows that the path has recovered
                // rather than staying silent.
                EXPECT_GT (rig.processor.getOutputLevelDb(), -30.0f) << "the path recovers";
            }
        }
    }
}

TEST (BlockProcessing, DenormalsAreFlushedWhileABlockRuns)
{
    // Bypassed, the output is exactly the input, unless denormals are flushed.
    Rig rig (Set::mono(), Set::mono(), 48000.0, 512, false);
    // 1.0e-40 is below the smallest normal float. Bypassed at 48000 Hz the output would equal the
    // input, so all zeros show that denormals are flushed during the block.
    const auto out = rig.run (std::vector<float> (512, 1.0e-40f), 512)[0];
    for (float v : out)
        ASSERT_EQ (v, 0.0f);
}

TEST (BlockProcessing, NonFiniteInputPlaysAsSilenceForThatSampleOnly)
{
    // A NaN in the dry copy would survive the engage mix ((1 - g) x NaN is NaN also when
    // g is 1); in the model path it would stay in the models' and filters' state for good.
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    constexpr int switchAt = 39 * block;   // 19968: the engage ramp runs when the bad samples arrive
    // All three fall inside the 661-sample ramp at 44100 Hz, which runs from 19968 to 20629.
    const int badSamples[] = { 20000, 20100, 20200 };
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    struct Case
    {
        const char* name;
        bool engagedBefore, engagedAfter, hostBypassed;
    };
    const Case cases[] = {
        { "engaged", true, true, false },
        { "disengaged", false, false, false },
        { "disengaging ramp", true, false, false },
        { "engaging ramp", false, true, false },
        { "host bypass", true, true, true },
    };

    // One second of sine at 44100 Hz. The clean copy holds 0 where the poisoned copy holds NaN,
    // +infinity and -infinity.
    auto clean = sine ((int) rate, 220.0, rate, 0.25f);
    auto poisoned = clean;
    for (size_t k = 0; k < std::size (badSamples); ++k)
    {
        clean[(size_t) badSamples[k]] = 0.0f;
        poisoned[(size_t) badSamples[k]] = badValues[k];
    }

    // Renders up to switchAt in the starting engage state, then sets the end state and renders the
    // rest. It returns the joined output and the final output level.
    auto render = [&] (const Case& c, const std::vector<float>& input)
    {
        Rig rig (Set::stereo(), Set::stereo(), rate, block, c.engagedBefore);
        rig.hostBypassed = c.hostBypassed;
        // switchAt is a whole number of blocks, so the engage change lands at the start of a
        // block.
        auto out = rig.run ({ input.begin(), input.begin() + switchAt }, block);
        rig.setParameter ("engaged", c.engagedAfter ? 1.0f : 0.0f);
        const auto rest = rig.run ({ input.begin() + switchAt, input.end() }, block);
        for (size_t ch = 0; ch < out.size(); ++ch)
            out[ch].insert (out[ch].end(), rest[ch].begin(), rest[ch].end());
        return std::make_pair (out, rig.processor.getOutputLevelDb());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto [expected, expectedLevel] = render (c, clean);
        const auto [actual, actualLevel] = render (c, poisoned);

        for (size_t ch = 0; ch < actual.size(); ++ch)
        {
            for (size_t i = 0; i < actual[ch].size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (actual[ch][i])) << "channel " << ch << " at " << i;
                // Bit-identical to the clean render, so a bad sample counts as 0 for that sample
                // and leaves no trace in any later one.
                ASSERT_EQ (actual[ch][i], expected[ch][i]) << "channel " << ch << " at " << i;
            }
        }
        // The meters must see the same signal too: the final output level matches and shows
        // audible output.
        EXPECT_EQ (actualLevel, expectedLevel);
        EXPECT_GT (actualLevel, -30.0f);
    }
}
