/*
 * Helpers shared by the JUCE-level host tests: they find the bundle, open and prepare an instance,
 * look up parameters by display name, and play a tone while measuring its level. Problems are
 * reported as non-fatal gtest failures, and the helpers return null or zero so that the calling
 * test's ASSERT stops it.
 */
#include "JuceHostedKelvaro.h"

#include <cmath>

juce::File builtKelvaroBundle()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KELVARO_VST3_BUNDLE", {});
    // The environment variable wins when it is set and not empty; otherwise the path built in as
    // KELVARO_BUILT_BUNDLE is used.
    return juce::File (fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (KELVARO_BUILT_BUNDLE));
}

std::unique_ptr<juce::AudioPluginInstance> openPreparedKelvaro (double sampleRate, int blockSize)
{
    Vst3BundleLoader loader;
    juce::String error;
    auto plugin = loader.open (builtKelvaroBundle(), sampleRate, blockSize, error);
    // EXPECT rather than ASSERT, because this function returns a value. The loader's error text
    // goes with the failure.
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin != nullptr)
        plugin->prepareToPlay (sampleRate, blockSize);

    return plugin;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // Parameters are matched by display name, such as "Input Level", not by ID, and the first
    // match wins.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

double renderToneRms (juce::AudioPluginInstance& plugin, int blockSize, int numBlocks)
{
    // The buffer is sized by the larger channel count, so one buffer serves both as input and as
    // output.
    const auto channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto sampleRate = plugin.getSampleRate();
    // Multiplying by the square root of 2 makes the sine's RMS equal the -18 dB gain, about 0.126,
    // with a peak of about 0.178.
    const auto amplitude = juce::Decibels::decibelsToGain (-18.0) * std::sqrt (2.0);
    double sumSquares = 0.0;
    long counted = 0, nonFinite = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        buffer.clear();

        // The phase comes from the absolute sample index, so the tone carries on across blocks
        // without a jump.
        for (int c = 0; c < plugin.getTotalNumInputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0
                                                                               * (block * blockSize + i) / sampleRate)));

        plugin.processBlock (buffer, midi);

        // Only the second half is measured. With 80 blocks, blocks 40 to 79 count; with 2 blocks,
        // only block 1; with 1 block, none, and the result is 0.
        if (block < numBlocks / 2)
            continue;

        for (int c = 0; c < plugin.getTotalNumOutputChannels(); ++c)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = buffer.getSample (c, i);
                // Non-finite samples are counted and fail the test once at the end. They are still
                // summed, so the returned RMS is not finite either.
                nonFinite += std::isfinite (s) ? 0 : 1;
                sumSquares += static_cast<double> (s) * s;
                ++counted;
            }
        }
    }

    EXPECT_EQ (nonFinite, 0);
    return counted > 0 ? std::sqrt (sumSquares / static_cast<double> (counted)) : 0.0;
}
