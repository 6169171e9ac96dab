#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The standalone application's audio settings: the input mute switch above JUCE's device selector. */
class SettingsPanel : public juce::Component
{
public:
    /** The mute value is shared with the one that gates the application's audio input. */
    SettingsPanel (juce::AudioDeviceManager& deviceManager, juce::Value muteInput, juce::LookAndFeel& dialogLookAndFeel);
    ~SettingsPanel() override;

    void resized() override;

    static constexpr int panelWidth = 500;
    static constexpr int panelHeight = 400;

private:
    juce::ToggleButton muteInputToggle { "Mute audio input to avoid feedback" };
    juce::AudioDeviceSelectorComponent deviceSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
