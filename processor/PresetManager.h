#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{

/** Makes sure the preset folder exists and keeps the preset name bound to the
    plug-in state, also after the host replaces that state. */
class PresetManager : public juce::ValueTree::Listener
{
public:
    static const juce::File defaultDirectory;
    static const juce::String extension;
    static const juce::String presetNameProperty;

    /** The preset folder as the environment places it now; `defaultDirectory` is
        this folder as it was when the module was loaded. */
    static juce::File resolveDefaultDirectory();

    explicit PresetManager (juce::AudioProcessorValueTreeState& state);
    ~PresetManager() override;

    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

    /** The preset name as bound to the state (void when the state has none). */
    juce::var getPresetName() const { return presetNameValue.getValue(); }

private:
    void bindPresetName (juce::ValueTree& tree);

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Value presetNameValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace Service
