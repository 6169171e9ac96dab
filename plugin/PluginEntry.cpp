/*
 * Gives the JUCE plugin wrapper a newly allocated EqAudioProcessor, which the wrapper then owns.
 */
#include "EqAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new EqAudioProcessor();
}
