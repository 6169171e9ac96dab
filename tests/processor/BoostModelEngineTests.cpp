/*
 * Tests BoostModelEngine with nineteen GainModel slots whose gain is one plus the slot index, so
 * each output sample shows which slot produced it. Fixture fills the slots and hands them to
 * setModels at 48 kHz. Most tests then call selectModel and prepare with a host rate and block
 * size, may call requestModel, and drive process through run. The cases cover mapping a boost
 * fraction to a slot, setup at each host rate, crossfade timing and retargeting, pass-through for
 * empty slots and unsupported rates, and resampled model calls that stay within the block each
 * model was reset with.
 */
#include "BoostModelEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
    // A model that multiplies by a fixed gain, so that every output sample tells
    // which model produced it.
    class GainModel final : public nam::DSP
    {
    public:
        explicit GainModel (double gainToApply) : gain (gainToApply) {}

        // Only channel 0 is read and written. largestCall keeps the biggest numFrames seen, so
        // tests can check it against the resetBlock the engine promised.
        void process (double** input, double** output, int numFrames) override
        {
            for (int i = 0; i < numFrames; ++i)
                output[0][i] = gain * input[0][i];
            largestCall = std::max (largestCall, numFrames);
        }

        // Records what the engine passed to Reset. The tests expect 48000 here at every host rate,
        // because the engine resamples around the model.
        void Reset (double sampleRate, int maxBufferSize) override
        {
            resetRate = sampleRate;
            resetBlock = maxBufferSize;
        }

    protected:
        // Left empty: all output comes from the overridden process above.
        void processChunk (const float*, float*, int) override {}

    public:

        double gain;
        double resetRate = 0.0;
        int resetBlock = 0;
        int largestCall = 0;
    };

    struct Fixture
    {
        // The default emptySlot of -1 matches no index, so every slot gets a model. Slot i gets
        // gain 1 + i, so slot 9 multiplies by 10 and slot 18 by 19.
        explicit Fixture (int slots = 19, int emptySlot = -1)
        {
            for (int i = 0; i < slots; ++i)
            {
                auto model = i == emptySlot ? nullptr : std::make_shared<GainModel> (1.0 + i);
                models.push_back (model);
            }
            engine.setModels ({ models.begin(), models.end() }, 48000.0);
        }

        std::vector<std::shared_ptr<GainModel>> models;
        BoostModelEngine engine;
    };

    // Output starts at -1 so that any sample the engine fails to write stands out.
    std::vector<double> run (BoostModelEngine& engine, int numSamples, double value = 1.0)
    {
        std::vector<double> input ((size_t) numSamples, value), output ((size_t) numSamples, -1.0);
        engine.process (input.data(), output.data(), numSamples);
        return output;
    }

    // Slot 18 is the top of nineteen slots, so slot 9 maps to 0.5 and slot 18 to 1.0.
    float fractionForSlot (int slot) { return (float) slot / 18.0f; }
}

TEST (BoostModelEngine, BoostValuesMapToSlots)
{
    struct Case
    {
        float boost;
        int slot;
    };
    // The pairs pin the slot edges: 5.5 still gives slot 0 and 5.6 gives slot 1, 83.3 gives 14 and
    // 83.4 gives 15, and 99.9 gives only 17, so slot 18 needs the full 100.
    const Case cases[] = {
        { 0.0f, 0 },   { 5.5f, 0 },   { 5.6f, 1 },   { 11.2f, 2 },  { 16.7f, 3 },  { 22.3f, 4 },  { 27.8f, 5 },
        { 33.4f, 6 },  { 38.9f, 7 },  { 44.5f, 8 },  { 50.0f, 9 },  { 55.6f, 10 }, { 61.2f, 11 }, { 66.7f, 12 },
        { 72.3f, 13 }, { 77.8f, 14 }, { 83.4f, 15 }, { 88.9f, 16 }, { 94.5f, 17 }, { 100.0f, 18 },
        { 83.3f, 14 }, { 99.9f, 17 },
    };

    Fixture f;
    for (const auto& c : cases)
        EXPECT_EQ (f.engine.slotForBoostFraction (c.boost * 0.01f), c.slot) << c.boost;

    // Negative, zero, NaN and negative infinite fractions all fall to slot 0. Values above 1 and
    // +infinity clamp to slot 18.
    for (float fraction : { -0.2f, 0.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (f.engine.slotForBoostFraction (fraction), 0) << fraction;
    EXPECT_EQ (f.engine.slotForBoostFraction (1.5f), 18);
    EXPECT_EQ (f.engine.slotForBoostFraction (std::numeric_limits<float>::infinity()), 18);

    BoostModelEngine empty;
    empty.setModels ({}, 48000.0);
    // With no models there is no slot, and the engine answers -1.
    EXPECT_EQ (empty.slotForBoostFraction (0.5f), -1);
}

TEST (BoostModelEngine, PreparationPerHostRate)
{
    struct Case
    {
        double rate;
        std::uint32_t crossfadeLength;
        float b0, a1;
        int modelBlock;
    };
    // The crossfade lasts 0.2 s of host samples (0.2 × 44100 = 8820). b0 equals b1 in the
    // crossfade filter. The model block is 512 only at 48 kHz; it grows at lower host rates (574
    // at 44.1 kHz) and shrinks at higher ones (272 at 96 kHz).
    const Case cases[] = {
        { 44100.0, 8820, 0.178326249f, -0.643347561f, 574 },
        { 48000.0, 9600, 0.165910676f, -0.668178618f, 512 },
        { 88200.0, 17640, 0.0968742147f, -0.806251585f, 295 },
        { 96000.0, 19200, 0.0896605998f, -0.820678771f, 272 },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.engine.selectModel (0.5f);
        f.engine.prepare (c.rate, 512, 8192);

        EXPECT_EQ (f.engine.getCrossfadeLength(), c.crossfadeLength) << c.rate;
        EXPECT_FLOAT_EQ (f.engine.getCrossfadeFilter().b0, c.b0) << c.rate;
        EXPECT_FLOAT_EQ (f.engine.getCrossfadeFilter().b1, c.b0) << c.rate;
        EXPECT_FLOAT_EQ (f.engine.getCrossfadeFilter().a1, c.a1) << c.rate;
        for (const auto& model : f.models)
        {
            EXPECT_EQ (model->resetBlock, c.modelBlock) << c.rate;
            EXPECT_EQ (model->resetRate, 48000.0) << c.rate;
        }

        // The comparison is exact, so only a host rate of exactly 48000 takes the direct path with
        // no latency.
        if (std::equal_to<double>() (c.rate, 48000.0))
        {
            EXPECT_EQ (f.engine.getLatencySamples(), 0);
        }
        else
            EXPECT_GT (f.engine.getLatencySamples(), 0) << c.rate;
    }
}

TEST (BoostModelEngine, AlmostTheModelRateStillResamples)
{
    Fixture f;
    f.engine.selectModel (0.5f);
    // Even a rate 0.01 Hz away from the model rate goes through the resampler, and the model block
    // becomes 529 instead of 512.
    f.engine.prepare (47999.99, 512, 8192);
    EXPECT_GT (f.engine.getLatencySamples(), 0);
    EXPECT_EQ (f.models[9]->resetBlock, 529);
}

TEST (BoostModelEngine, DirectPathRunsTheSelectedModel)
{
    Fixture f;
    f.engine.selectModel (0.5f);
    f.engine.prepare (48000.0, 512, 8192);

    // selectModel(0.5) picks slot 9 with gain 10, so an input of 0.5 comes out as 5.0.
    const auto out = run (f.engine, 512, 0.5);
    for (double v : out)
        EXPECT_DOUBLE_EQ (v, 0.5 * 10.0);
}

TEST (BoostModelEngine, CrossfadeSpansExactlyItsLengthAcrossBlocks)
{
    Fixture f;
    f.engine.selectModel (fractionForSlot (3));
    f.engine.prepare (48000.0, 512, 8192);
    f.engine.requestModel (fractionForSlot (4));

    const auto first = run (f.engine, 512);
    // The first sample is the previous model through the low-pass, which starts at
    // rest on that same signal, so the seam does not dip.
    EXPECT_FLOAT_EQ ((float) first[0], 4.0f);

    // With the first block, this makes 18 blocks of 512, so the crossfade position is 9216 of its
    // 9600 samples.
    for (int block = 1; block < 18; ++block)
        run (f.engine, 512);
    EXPECT_TRUE (f.engine.isCrossfading());
    EXPECT_EQ (f.engine.getCrossfadePosition(), 18u * 512u);

    // 9600 - 9216 leaves 384 samples of fade in this block. Sample 383 is still a blend, and
    // samples 384 to 511 are slot 4 alone (gain 5).
    const auto last = run (f.engine, 512);
    EXPECT_FALSE (f.engine.isCrossfading());
    EXPECT_NE (last[383], 5.0);
    for (int i = 384; i < 512; ++i)
        ASSERT_EQ (last[(size_t) i], 5.0) << i;
    EXPECT_EQ (f.engine.getPreviousModel(), f.engine.getCurrentModel());
}

TEST (BoostModelEngine, RequestsDuringACrossfadeRestartOrRetarget)
{
    struct Case
    {
        int request;
        bool restarts;
        int expectedPrevious, expectedCurrent;
    };
    // The crossfade from slot 3 to slot 4 has already run for one 512-sample block when the second
    // request arrives.
    const Case cases[] = {
        { 4, false, 3, 4 }, // the slot that is fading in: nothing changes
        { 3, true, 4, 3 },  // back again: the model that was fading in fades out
        { 9, true, 4, 9 },  // elsewhere: slot 3 drops out at once
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.engine.selectModel (fractionForSlot (3));
        f.engine.prepare (48000.0, 512, 8192);
        f.engine.requestModel (fractionForSlot (4));
        run (f.engine, 512);

        f.engine.requestModel (fractionForSlot (c.request));
        run (f.engine, 100);

        EXPECT_TRUE (f.engine.isCrossfading());
        // A restart sets the position back to 0, so it reads 100 after the next block. Asking
        // again for the slot that is fading in keeps counting, to 512 + 100 = 612.
        EXPECT_EQ (f.engine.getCrossfadePosition(), c.restarts ? 100u : 612u) << c.request;
        EXPECT_EQ (f.engine.getPreviousModel(), f.models[(size_t) c.expectedPrevious]) << c.request;
        EXPECT_EQ (f.engine.getCurrentModel(), f.models[(size_t) c.expectedCurrent]) << c.request;
    }
}

TEST (BoostModelEngine, OnlyTheLastRequestBetweenBlocksCounts)
{
    Fixture f;
    f.engine.selectModel (fractionForSlot (3));
    f.engine.prepare (48000.0, 512, 8192);
    // Two requests arrive before any block. Only slot 7 is taken, and the fade still starts from
    // slot 3.
    f.engine.requestModel (fractionForSlot (5));
    f.engine.requestModel (fractionForSlot (7));
    run (f.engine, 64);
    EXPECT_EQ (f.engine.getPreviousModel(), f.models[3]);
    EXPECT_EQ (f.engine.getCurrentModel(), f.models[7]);
}

TEST (BoostModelEngine, PreparationDropsARunningCrossfade)
{
    Fixture f;
    f.engine.selectModel (fractionForSlot (3));
    f.engine.prepare (48000.0, 512, 8192);
    f.engine.requestModel (fractionForSlot (4));
    run (f.engine, 512);

    // Calling prepare again ends the fade at once, and slot 4 (gain 5) plays alone.
    f.engine.prepare (48000.0, 512, 8192);
    EXPECT_FALSE (f.engine.isCrossfading());
    for (double v : run (f.engine, 512))
        ASSERT_EQ (v, 5.0);
}

TEST (BoostModelEngine, EmptyBlockTakesTheRequestOverAndKeepsThePosition)
{
    Fixture f;
    f.engine.selectModel (fractionForSlot (3));
    f.engine.prepare (48000.0, 512, 8192);
    f.engine.requestModel (fractionForSlot (4));
    // A zero-sample block still takes the request, so the current index becomes 4, but the
    // position does not advance. The later 10-sample block moves it to 10, and a second empty
    // block leaves it there.
    run (f.engine, 0);
    EXPECT_TRUE (f.engine.isCrossfading());
    EXPECT_EQ (f.engine.getCurrentIndex(), 4);
    EXPECT_EQ (f.engine.getCrossfadePosition(), 0u);

    run (f.engine, 10);
    run (f.engine, 0);
    EXPECT_EQ (f.engine.getCrossfadePosition(), 10u);
}

TEST (BoostModelEngine, EmptySlotPassesThroughWithoutCrossfade)
{
    // Slot 5 is left empty (null).
    Fixture f (19, 5);
    f.engine.selectModel (fractionForSlot (4));
    f.engine.prepare (48000.0, 512, 8192);

    f.engine.requestModel (fractionForSlot (5));
    std::vector<double> input (256), output (256);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin ((double) i * 0.1);
    const auto inputCopy = input;
    // The null slot copies the input to the output unchanged, with no fade, and leaves the input
    // buffer untouched.
    f.engine.process (input.data(), output.data(), 256);
    EXPECT_FALSE (f.engine.isCrossfading());
    EXPECT_EQ (output, input);
    EXPECT_EQ (input, inputCopy);

    // Leaving the empty slot for slot 6 also skips the fade, so every sample is gain 7 at once.
    f.engine.requestModel (fractionForSlot (6));
    for (double v : run (f.engine, 64))
        ASSERT_EQ (v, 7.0);
    EXPECT_FALSE (f.engine.isCrossfading());
}

TEST (BoostModelEngine, ResamplingPathKeepsModelCallsWithinTheirBlock)
{
    for (double rate : { 44100.0, 88200.0, 96000.0, 32000.0 })
    {
        Fixture f;
        f.engine.selectModel (fractionForSlot (3));
        f.engine.prepare (rate, 512, 8192);
        f.engine.requestModel (fractionForSlot (4));

        for (int block = 0; block < 40; ++block)
            run (f.engine, 512, 0.25);

        EXPECT_LE (f.models[3]->largestCall, f.models[3]->resetBlock) << rate;
        EXPECT_LE (f.models[4]->largestCall, f.models[4]->resetBlock) << rate;
        EXPECT_GT (f.models[3]->largestCall, 0) << rate;

        // Steady state: a constant through the container and the gain-5 model.
        const auto out = run (f.engine, 512, 0.25);
        // The longest fade here is 19200 samples at 96 kHz, which is 37.5 blocks and so finished
        // within 40. The output then settles at 0.25 × 5 = 1.25.
        EXPECT_NEAR (out[511], 1.25, 0.01) << rate;
    }
}

TEST (BoostModelEngine, LongBlocksReachTheContainersInPieces)
{
    Fixture f;
    f.engine.selectModel (fractionForSlot (2));
    // A single 10000-sample block at 44.1 kHz goes through slot 2 (gain 3), so 0.5 settles to 1.5.
    f.engine.prepare (44100.0, 10000, 10000);
    const auto out = run (f.engine, 10000, 0.5);
    EXPECT_NEAR (out[9999], 1.5, 0.01);
}

TEST (BoostModelEngine, WetClickArrivesAfterTheReportedLatency)
{
    for (double rate : { 44100.0, 88200.0, 96000.0, 32000.0 })
    {
        Fixture f;
        f.engine.selectModel (fractionForSlot (0));
        f.engine.prepare (rate, 512, 8192);

        std::vector<double> input (8192, 0.0), output (8192, 0.0);
        // Slot 0 has gain 1, so the click keeps its size. Its peak must land exactly
        // getLatencySamples() after sample 2000.
        input[2000] = 1.0;
        for (int start = 0; start < 8192; start += 512)
            f.engine.process (input.data() + start, output.data() + start, 512);

        const auto peak = std::max_element (output.begin(), output.end(),
                                            [] (double a, double b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - output.begin(), 2000 + f.engine.getLatencySamples()) << rate;
    }
}

TEST (BoostModelEngine, ModelBlocksStayBoundedAtEveryRateAndBlock)
{
    struct Case
    {
        double rate;
        int block;
    };
    // The rates run from 1 Hz to 768 kHz, with blocks up to 65536 samples.
    const Case cases[] = {
        { 1.0, 64 }, { 1234.57, 8192 }, { 8000.0, 8192 }, { 22050.0, 65536 }, { 44100.0, 65536 }, { 768000.0, 65536 },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.engine.selectModel (fractionForSlot (6));
        f.engine.prepare (c.rate, c.block, std::max (c.block, 8192));

        // However many host samples a block holds, a model never has to take more than one
        // piece's worth of model frames at once.
        EXPECT_LE (f.models[6]->resetBlock, 48000 + 16) << c.rate;
        EXPECT_LE (f.engine.getResamplerBlockSize(), BoostModelEngine::maxResamplerBlock) << c.rate;

        const auto out = run (f.engine, c.block, 0.25);
        EXPECT_LE (f.models[6]->largestCall, f.models[6]->resetBlock) << c.rate;
        // Slot 6 has gain 7, so 0.25 settles near 1.75 even at the extreme rates.
        EXPECT_NEAR (out.back(), 7.0 * 0.25, 0.01) << c.rate << " Hz, block " << c.block;
    }
}

TEST (BoostModelEngine, RatesOutsideTheSupportedRangePassTheSignalThrough)
{
    // Rates below 1 Hz, above 768 kHz, or NaN put the engine into pass-through. Reset is never
    // called, so resetBlock stays 0, and requestModel does not change the output.
    for (double rate : { 0.5, 768000.5, 1.0e7, std::numeric_limits<double>::quiet_NaN() })
    {
        Fixture f;
        f.engine.selectModel (fractionForSlot (6));
        f.engine.prepare (rate, 512, 8192);

        EXPECT_TRUE (f.engine.isPassingThrough()) << rate;
        EXPECT_EQ (f.engine.getLatencySamples(), 0) << rate;
        EXPECT_EQ (f.models[6]->resetBlock, 0) << rate;

        f.engine.requestModel (fractionForSlot (7));
        for (double v : run (f.engine, 512, 0.25))
            ASSERT_EQ (v, 0.25) << rate;
    }
}
