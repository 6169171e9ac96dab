#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Opens a VST3 bundle through JUCE's plug-in hosting, the way JUCE-based hosts
    scan a bundle and then instantiate the effect class they found in it. Must be
    used on the message thread. */
class Vst3BundleLoader
{
public:
    Vst3BundleLoader();

    /** What a host's scan of the bundle finds; empty when it is not loadable. */
    juce::OwnedArray<juce::PluginDescription> describe (const juce::File& bundle);

    /** The first plug-in in the bundle, ready for prepareToPlay; null with a
        message in errorMessage when the bundle cannot be opened. */
    std::unique_ptr<juce::AudioPluginInstance> open (const juce::File& bundle, double sampleRate, int blockSize,
                                                     juce::String& errorMessage);

private:
    juce::AudioPluginFormatManager formats;
};

/** The default place of a user's VST3 plug-ins on Linux. */
juce::File userVst3Folder();
