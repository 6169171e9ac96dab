#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One pedal setting the demo plays the phrase through. */
struct DemoSetting
{
    float boost;
    bool engaged;
};

/** Peak and RMS of a buffer, in dBFS over all channels. */
struct SignalLevels
{
    double rmsDb = -200.0;
    double peakDb = -200.0;
};

SignalLevels measureLevels (const juce::AudioBuffer<float>& buffer);

/** Drives a hosted plug-in through its host parameters, as automation would,
    and renders a phrase through it with the reported latency removed. */
class DemoRenderer
{
public:
    DemoRenderer (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

    /** False when the plug-in lacks one of the parameters the demo turns. */
    bool isUsable() const noexcept { return boost != nullptr && engaged != nullptr; }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& phrase, const DemoSetting& setting);

private:
    void processSilence (int numSamples);

    juce::AudioPluginInstance& plugin;
    double sampleRate;
    int blockSize;
    juce::AudioProcessorParameter* boost = nullptr;
    juce::AudioProcessorParameter* engaged = nullptr;
};
