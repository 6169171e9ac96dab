#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The state tree as the processor saves it: what a host would store. */
inline juce::ValueTree savedStateTree (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize())))
        return juce::ValueTree::fromXml (*xml);

    return {};
}
