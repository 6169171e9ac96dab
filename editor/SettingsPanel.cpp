#include "SettingsPanel.h"

SettingsPanel::SettingsPanel (juce::AudioDeviceManager& deviceManager, juce::Value muteInput, juce::LookAndFeel& dialogLookAndFeel)
    : deviceSelector (deviceManager,
                      0, 2,    // audio inputs
                      0, 2,    // audio outputs
                      false,   // MIDI inputs
                      false,   // MIDI output
                      false,   // channels as stereo pairs
                      false)   // advanced options behind a button
{
    muteInputToggle.getToggleStateValue().referTo (muteInput);

    // The selector's own combo boxes, labels and lists inherit this from it.
    muteInputToggle.setLookAndFeel (&dialogLookAndFeel);
    deviceSelector.setLookAndFeel (&dialogLookAndFeel);

    addAndMakeVisible (muteInputToggle);
    addAndMakeVisible (deviceSelector);

    setSize (panelWidth, panelHeight);
}

SettingsPanel::~SettingsPanel()
{
    muteInputToggle.setLookAndFeel (nullptr);
    deviceSelector.setLookAndFeel (nullptr);
}

void SettingsPanel::resized()
{
    auto area = getLocalBounds().reduced (10);

    // The switch lines up with the selector's controls, which sit right of their labels.
    muteInputToggle.setBounds (area.removeFromTop (30).withTrimmedLeft (90));
    area.removeFromTop (8);
    deviceSelector.setBounds (area);
}
