// Prints what processing costs as a share of real time ("realtime" counter:
// seconds of CPU per second of audio), and what building a processor costs.

#include "EqAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    // Writes a 110 Hz sine plus a half-amplitude 220 Hz sine, peaking near 0.18, into every
    // channel. Phase is carried between calls so consecutive blocks join without a jump.
    void fillGuitarLike (juce::AudioBuffer<float>& buffer, double rate, long& phase)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        {
            const double t = (double) phase / rate;
            const float v = 0.12f * (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                                             + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, v);
        }
    }

    void processBlocks (benchmark::State& state, bool crossfading, float inputScale = 1.0f)
    {
        const double rate = (double) state.range (0);
        const int block = (int) state.range (1);

        EqAudioProcessor processor;
        processor.prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        long phase = 0;
        bool high = false;
        auto* boost = processor.parameters.getParameter ("boost");
        // About 0.2 s of audio in whole blocks, rounded down: 9600 / 512 = 18 at 48 kHz.
        const auto crossfadeBlocks = (int) (0.2 * rate) / block;
        int blocksSinceRequest = 0;

        for (auto _ : state)
        {
            // The count is tested before it is incremented, so the boost toggles once every
            // crossfadeBlocks + 1 blocks (every 19 at 48 kHz and 512). Timing is paused so the
            // parameter change itself is not counted.
            if (crossfading && blocksSinceRequest++ >= crossfadeBlocks)
            {
                // Keep a crossfade running all the time.
                state.PauseTiming();
                high = ! high;
                boost->setValueNotifyingHost (high ? 0.9f : 0.1f);
                blocksSinceRequest = 0;
                state.ResumeTiming();
            }

            fillGuitarLike (buffer, rate, phase);
            buffer.applyGain (inputScale);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // kIsRate divides the audio seconds by elapsed time and kInvert flips the result, giving
        // CPU seconds per audio second; values below 1 mean faster than real time.
        const double audioSeconds = (double) state.iterations() * block / rate;
        state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void steady (benchmark::State& state) { processBlocks (state, false); }
    void crossfade (benchmark::State& state) { processBlocks (state, true); }
    // Scaling by 1e-37 brings the peak to about 1.8e-38, near the smallest normal float, so most
    // samples are subnormal.
    void denormalInput (benchmark::State& state) { processBlocks (state, false, 1.0e-37f); }

    void construction (benchmark::State& state)
    {
        for (auto _ : state)
        {
            EqAudioProcessor processor;
            benchmark::DoNotOptimize (&processor);
        }
    }
}

BENCHMARK (steady)->Args ({ 48000, 512 })->Args ({ 44100, 512 })->Args ({ 96000, 128 })->Unit (benchmark::kMicrosecond);
BENCHMARK (crossfade)->Args ({ 48000, 512 })->Args ({ 44100, 512 })->Args ({ 96000, 128 })->Unit (benchmark::kMicrosecond);
BENCHMARK (denormalInput)->Args ({ 48000, 512 })->Unit (benchmark::kMicrosecond);
// Construction is costly enough to be reported in milliseconds, over a fixed three iterations.
BENCHMARK (construction)->Unit (benchmark::kMillisecond)->Iterations (3);

int main (int argc, char** argv)
{
    // JUCE is set up before any benchmark builds a processor and stays up until main returns.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
