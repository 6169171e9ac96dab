/*
 * Plays a buffer through a hosted plug-in, one block at a time, after setting two of its
 * parameters, and measures a buffer's levels. The constructor looks up the "Boost" and "Engage"
 * parameters by name once. render sets both, runs half a second of silence, feeds the phrase plus
 * enough samples to cover the reported latency, and then cuts that latency off the front. The
 * plug-in must already be prepared at the same rate and block size, and render dereferences both
 * parameters, so isUsable has to be true first.
 */
#include "DemoRenderer.h"

#include <cmath>

namespace
{
// Compares each display name, cut to 100 characters, exactly and case-sensitively. The first match
// wins; nullptr means no parameter has that name.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
} // namespace

// Pools all channels into one RMS and one peak. An empty buffer gives -200 dB, the floor passed to
// gainToDecibels.
SignalLevels measureLevels (const juce::AudioBuffer<float>& buffer)
{
    double sumSquares = 0.0;
    float peak = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto s = buffer.getSample (c, i);
            sumSquares += static_cast<double> (s) * s;
            peak = std::max (peak, std::abs (s));
        }
    }

    // The product is formed in double, so a long multichannel buffer cannot overflow int.
    const auto count = static_cast<double> (buffer.getNumChannels()) * buffer.getNumSamples();
    SignalLevels levels;
    levels.rmsDb = juce::Decibels::gainToDecibels (count > 0 ? std::sqrt (sumSquares / count) : 0.0, -200.0);
    levels.peakDb = juce::Decibels::gainToDecibels (static_cast<double> (peak), -200.0);
    return levels;
}

DemoRenderer::DemoRenderer (juce::AudioPluginInstance& pluginIn, double sampleRateIn, int blockSizeIn)
    : plugin (pluginIn), sampleRate (sampleRateIn), blockSize (blockSizeIn),
      boost (findParameter (pluginIn, "Boost")), engaged (findParameter (pluginIn, "Engage"))
{
}

void DemoRenderer::processSilence (int numSamples)
{
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    // Runs whole blocks, rounding up: 24000 samples at 512 per block make 47 blocks, or 24064
    // samples.
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

juce::AudioBuffer<float> DemoRenderer::render (const juce::AudioBuffer<float>& phrase, const DemoSetting& setting)
{
    // Host parameter values run from 0 to 1, so a boost of 50 is sent as 0.5.
    boost->setValueNotifyingHost (setting.boost / 100.0f);
    engaged->setValueNotifyingHost (setting.engaged ? 1.0f : 0.0f);

    // Half a second of silence lets the new values arrive with a block and the
    // model crossfade and gain ramps finish before the phrase starts.
    processSilence (static_cast<int> (0.5 * sampleRate));

    const auto channels = plugin.getTotalNumOutputChannels();
    const auto latency = plugin.getLatencySamples();
    // The extra latency-length stretch is fed as silence, so the delayed end of the phrase still
    // comes out.
    const auto total = phrase.getNumSamples() + latency;
    juce::AudioBuffer<float> rendered (channels, total);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be shorter than blockSize. setSize with avoidReallocating keeps the
        // same storage.
        const auto n = std::min (blockSize, total - start);
        block.setSize (channels, n, false, false, true);
        block.clear();

        for (int c = 0; c < channels; ++c)
        {
            // Output channels beyond the phrase's reuse its last channel; a mono phrase is copied
            // to both sides of a stereo plug-in.
            const auto source = std::min (c, phrase.getNumChannels() - 1);
            // Once start passes the phrase's end, available is 0 and the block stays cleared.
            const auto available = std::max (0, std::min (n, phrase.getNumSamples() - start));

            if (available > 0)
                block.copyFrom (c, 0, phrase, source, start, available);
        }

        plugin.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            rendered.copyFrom (c, start, block, c, 0, n);
    }

    // Dropping the first latency samples lines the output up with the input, at the phrase's own
    // length.
    juce::AudioBuffer<float> aligned (channels, phrase.getNumSamples());

    for (int c = 0; c < channels; ++c)
        aligned.copyFrom (c, 0, rendered, c, latency, phrase.getNumSamples());

    return aligned;
}
