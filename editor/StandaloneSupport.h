#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "FirstRunMarks.h"

class CustomLookAndFeel1;

namespace juce
{
    class StandalonePluginHolder;
}

/** What only the standalone application does; in a plug-in host every entry point here is a no-op. */
namespace StandaloneSupport
{
    /** The standalone wrapper's plug-in holder, or null in any other build or process. */
    juce::StandalonePluginHolder* standaloneHolder();

    /** Gives the application's only window the system title bar before the editor is put in it. */
    void applyTitleBarStep (juce::AudioProcessor& processor);

    /** Mutes the input and asks for small buffers the first time a state meets a standalone editor. */
    void runFirstRunStep (FirstRunMarks& marks);

    /** Opens the audio settings dialog of the standalone application. */
    void openSettingsDialog (CustomLookAndFeel1& lookAndFeel);

    /** The first-run step on a given device manager and mute switch; each half acts once per state. */
    void applyFirstRunSettings (FirstRunMarks& marks, juce::Value muteInput, juce::AudioDeviceManager& deviceManager);

    /** The settings dialog on a given device manager and mute switch. */
    void launchSettingsDialog (juce::AudioDeviceManager& deviceManager, juce::Value muteInput, CustomLookAndFeel1& lookAndFeel);

    inline constexpr int firstRunBufferSize = 128;
    inline constexpr juce::uint32 dialogBackgroundColour = 0xff050505;
}
