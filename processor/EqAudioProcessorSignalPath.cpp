// Preparation and the per-block signal chain of the processor.

#include "EqAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int minimumBufferCapacity = 8192;
    constexpr float lowPeakFrequency = 160.0f;
    constexpr float midPeakFrequency = 1390.0f;
    constexpr float peakBandwidthSemitones = 26.0f;

    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // A peak at or above half the sample rate cannot be built (the formula turns into an
    // unstable filter there), so at such low rates that filter lets the signal through.
    juce::IIRCoefficients peakFilterOrPassThrough (double sampleRate, float frequency, double q, float gain)
    {
        if (! (frequency < 0.5 * sampleRate))
            return { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
        return juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, q, gain);
    }

    // A louder reading shows at once; a quieter one is approached over the meter's
    // fall time, and every new quieter reading restarts that fall from where the
    // meter stands.
    void applyLevelRule (LinearSmoother& meter, float readingDb, int numSamples) noexcept
    {
        meter.skip (numSamples);

        if (meter.getCurrentValue() > readingDb)
            meter.setTargetValue (readingDb);
        else
            meter.setCurrentAndTargetValue (readingDb);
    }

    float finiteOrSilence (float sample) noexcept
    {
        return std::isfinite (sample) ? sample : 0.0f;
    }

    // The wet signal works in double precision and reaches the single-precision
    // filters and the host's float buffer after the output gain: a finite input
    // near float's limit, with both gains up, lands beyond it. Held to this
    // ceiling (+600 dBFS), far above any audio and far enough below float's
    // limit that the peak filters' state cannot overflow either.
    constexpr double wetCeiling = 1.0e30;

    double withinWetCeiling (double sample) noexcept
    {
        if (std::isnan (sample))
            return 0.0;
        return std::clamp (sample, -wetCeiling, wetCeiling);
    }

    float decibelsOfMeanSquare (double sumOfSquares, int numSamples) noexcept
    {
        const float meanSquare = static_cast<float> (sumOfSquares) / static_cast<float> (std::max (numSamples, 1));
        return juce::Decibels::gainToDecibels (std::sqrt (meanSquare));
    }
}

double EqAudioProcessor::qFromSemitones (float semitones)
{
    return 1.0 / (2.0 * std::sinh (std::log (2.0) / 2.0 * (double) semitones / 12.0));
}

void EqAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::Logger::writeToLog ("=== Dunmere prepareToPlay === sampleRate: " + juce::String (sampleRate)
                              + " samplesPerBlock: " + juce::String (samplesPerBlock));

    const int blockLimit = std::max (samplesPerBlock, 1);
    const int capacity = std::max (blockLimit, minimumBufferCapacity);

    monoIn.assign ((size_t) capacity, 0.0);
    wetOut.assign ((size_t) capacity, 0.0);
    dryBuffer.setSize (2, capacity);

    inputGainSmoother.reset (sampleRate, 0.2);
    outputGainSmoother.reset (sampleRate, 0.2);

    const double q = qFromSemitones (peakBandwidthSemitones);
    lowPeakFilter.setCoefficients (peakFilterOrPassThrough (sampleRate, lowPeakFrequency, q, std::pow (10.0f, 0.125f)));
    midPeakFilter.setCoefficients (peakFilterOrPassThrough (sampleRate, midPeakFrequency, q, std::pow (10.0f, -0.115f)));
    lowPeakFilter.reset();
    midPeakFilter.reset();

    const float engaged = engagedValue->load() > 0.5f ? 1.0f : 0.0f;
    engageMixSmoother.reset (sampleRate, 0.015);
    engageMixSmoother.setCurrentAndTargetValue (engaged);

    for (auto* meter : { &inputLevelDb, &outputLevelDb })
    {
        meter->reset (sampleRate, 0.5);
        meter->setCurrentAndTargetValue (-100.0f);
    }
    inputLevelReading.store (-100.0f, std::memory_order_relaxed);
    outputLevelReading.store (-100.0f, std::memory_order_relaxed);

    modelEngine.prepare (sampleRate, blockLimit, capacity);

    if (modelEngine.isPassingThrough())
        juce::Logger::writeToLog ("Kelvaro: a sample rate of " + juce::String (sampleRate)
                                  + " Hz is outside the supported 1 Hz to 768 kHz; the boost models are bypassed");

    // The dry copy waits as long as the resampled wet path, so that the two stay
    // aligned in the engage mix.
    const int latency = modelEngine.getLatencySamples();
    dryDelayLength = latency;
    setLatencySamples (latency);

    for (auto& line : dryDelayLines)
        line.assign ((size_t) std::max (latency, 1), 0.0f);
    dryDelayWritePos = 0;

    // A standalone application fades its output in after every preparation, so
    // that starting the audio device never clicks.
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        startupRamp.reset (sampleRate, 0.3);
        startupRamp.setCurrentAndTargetValue (0.0f);
        startupRamp.setTargetValue (1.0f);
    }
    else
    {
        startupRamp.setCurrentAndTargetValue (1.0f);
    }
}

void EqAudioProcessor::releaseResources() {}

void EqAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    renderBlock (buffer, false);
}

// The whole chain keeps running while the host bypasses us, so that models, resamplers,
// filters, ramps and meters carry on from where the audio is when the bypass ends: the
// switch back is as clean as the host's bypass switch itself.
void EqAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    renderBlock (buffer, true);
}

void EqAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();

    for (int channel = numIn; channel < numOut; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const int n = std::min (buffer.getNumSamples(), static_cast<int> (monoIn.size()));
    float* out0 = buffer.getWritePointer (0);
    float* out1 = numOut >= 2 ? buffer.getWritePointer (1) : nullptr;

    // Dry path, delayed by the plug-in's latency. A non-finite input sample enters it as
    // silence: the engage mix weighs the dry copy by zero while engaged, and zero times a
    // NaN is still a NaN.
    int pos = dryDelayWritePos;
    for (int j = 0; j < numOut; ++j)
    {
        const float* source = buffer.getReadPointer (std::min (j, numIn - 1));
        float* destination = dryBuffer.getWritePointer (j);

        if (dryDelayLength <= 0)
        {
            std::transform (source, source + n, destination, finiteOrSilence);
            continue;
        }

        float* line = dryDelayLines[(size_t) j].data();
        pos = dryDelayWritePos;
        for (int i = 0; i < n; ++i)
        {
            destination[i] = line[pos];
            line[pos] = finiteOrSilence (source[i]);
            if (++pos == dryDelayLength)
                pos = 0;
        }
    }
    if (dryDelayLength > 0)
        dryDelayWritePos = pos;

    // Mono sum. A non-finite sample would stay in the models' and the peak filters' state
    // for good, so the model path sees it as silence; two huge finite channels can still
    // add up to infinity here.
    const float* in0 = buffer.getReadPointer (0);
    const float* in1 = numIn >= 2 ? buffer.getReadPointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float sample = in1 != nullptr ? (in0[i] + in1[i]) * 0.5f : in0[i];
        monoIn[(size_t) i] = std::isfinite (sample) ? static_cast<double> (sample) : 0.0;
    }

    // Input gain and input level.
    inputGainSmoother.setTargetValue (std::pow (10.0f, inputGainValue->load() / 20.0f));
    double sumOfSquares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        auto& sample = monoIn[(size_t) i];
        sample = static_cast<double> (inputGainSmoother.getNextValue()) * sample;
        sumOfSquares += sample * sample;
    }
    applyLevelRule (inputLevelDb, decibelsOfMeanSquare (sumOfSquares, n), n);
    inputLevelReading.store (inputLevelDb.getCurrentValue(), std::memory_order_relaxed);

    modelEngine.process (monoIn.data(), wetOut.data(), n);

    // Output gain and the two fixed peak filters, which shape the pedal's voice.
    outputGainSmoother.setTargetValue (std::pow (10.0f, outputGainValue->load() / 20.0f));
    for (int i = 0; i < n; ++i)
    {
        auto& sample = wetOut[(size_t) i];
        sample = withinWetCeiling (static_cast<double> (outputGainSmoother.getNextValue()) * sample);
        float v = static_cast<float> (sample);
        v = lowPeakFilter.processSingleSampleRaw (v);
        v = midPeakFilter.processSingleSampleRaw (v);
        sample = static_cast<double> (v);
    }

    // Engage mix: the same mono wet signal on every output, against each channel's dry copy.
    // The mix ramp moves on under the host's bypass too, so that "engaged" automation that
    // arrives meanwhile is where it should be when the bypass ends.
    engageMixSmoother.setTargetValue (engagedValue->load() > 0.5f ? 1.0f : 0.0f);
    const float* dry0 = dryBuffer.getReadPointer (0);
    const float* dry1 = dryBuffer.getReadPointer (1);
    if (hostBypassed)
    {
        engageMixSmoother.skip (n);
        std::copy (dry0, dry0 + n, out0);
        if (out1 != nullptr)
            std::copy (dry1, dry1 + n, out1);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = engageMixSmoother.getNextValue();
            const auto w = static_cast<float> (wetOut[(size_t) i]);
            out0[i] = (1.0f - g) * dry0[i] + w * g;
            if (out1 != nullptr)
                out1[i] = (1.0f - g) * dry1[i] + w * g;
        }
    }

    if (startupRamp.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = startupRamp.getNextValue();
            for (int channel = 0; channel < numOut; ++channel)
                buffer.getWritePointer (channel)[i] *= g;
        }
    }

    const float outputRms = n > 0 ? buffer.getRMSLevel (0, 0, n) : 0.0f;
    applyLevelRule (outputLevelDb, juce::Decibels::gainToDecibels (outputRms), n);
    outputLevelReading.store (outputLevelDb.getCurrentValue(), std::memory_order_relaxed);
}

float EqAudioProcessor::getInputLevelDb() const noexcept
{
    return inputLevelReading.load (std::memory_order_relaxed);
}

float EqAudioProcessor::getOutputLevelDb() const noexcept
{
    return outputLevelReading.load (std::memory_order_relaxed);
}
