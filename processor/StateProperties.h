#pragma once

#include <juce_core/juce_core.h>

/** The names of the state tree's root properties besides "presetName", which
    the preset manager owns. */
namespace StateProperties
{
    inline const juce::Identifier version { "version" };
    /** The editor scale, once chosen or restored. */
    inline const juce::Identifier size { "size" };
    /** The standalone application's first-run marks: present once that step has run for this state. */
    inline const juce::Identifier muteInputInitialized { "muteInputInitialized" };
    inline const juce::Identifier bufferSizeInitialized { "bufferSizeInitialized" };

    inline const juce::Identifier parameterType { "PARAM" };
    inline const juce::Identifier parameterId { "id" };
    inline const juce::Identifier parameterValue { "value" };
}
