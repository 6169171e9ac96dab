#include "StandaloneSupport.h"

#include "CustomLookAndFeel1.h"
#include "SettingsPanel.h"

// Only the holder's accessor and two of its members are used here. They are inline, so this links
// into the VST3 as well, where no holder is ever constructed and the pointer stays null.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace StandaloneSupport
{
    juce::StandalonePluginHolder* standaloneHolder()
    {
        return juce::StandalonePluginHolder::getInstance();
    }

    void applyTitleBarStep (juce::AudioProcessor& processor)
    {
        if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
            return;

        // With more than one window open it is not clear which one will hold the editor.
        if (juce::TopLevelWindow::getNumTopLevelWindows() != 1)
            return;

        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (0))
            window->setUsingNativeTitleBar (true);
    }

    void runFirstRunStep (FirstRunMarks& marks)
    {
        if (! juce::JUCEApplicationBase::isStandaloneApp())
            return;

        if (auto* holder = standaloneHolder())
            applyFirstRunSettings (marks, holder->getMuteInputValue(), holder->deviceManager);
    }

    void applyFirstRunSettings (FirstRunMarks& marks, juce::Value muteInput, juce::AudioDeviceManager& deviceManager)
    {
        // Only the mark counts, whatever its saved text: a user who has unmuted the input keeps it unmuted.
        if (! marks.muteInputInitialized.exchange (true))
        {
            // A laptop's microphone next to its speakers howls as soon as the pedal starts.
            muteInput.setValue (true);
        }

        if (! marks.bufferSizeInitialized.exchange (true))
        {
            // Players hear their strings and the pedal together, so the latency has to be small.
            // A device that refuses is left as it is; asking again would not change its mind.
            auto setup = deviceManager.getAudioDeviceSetup();
            setup.bufferSize = firstRunBufferSize;
            deviceManager.setAudioDeviceSetup (setup, true);
        }
    }

    void openSettingsDialog (CustomLookAndFeel1& lookAndFeel)
    {
        if (auto* holder = standaloneHolder())
            launchSettingsDialog (holder->deviceManager, holder->getMuteInputValue(), lookAndFeel);
    }

    void launchSettingsDialog (juce::AudioDeviceManager& deviceManager, juce::Value muteInput, CustomLookAndFeel1& lookAndFeel)
    {
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = juce::translate ("Settings");
        options.dialogBackgroundColour = juce::Colour (dialogBackgroundColour);
        options.content.setOwned (new SettingsPanel (deviceManager, muteInput, lookAndFeel));
        options.componentToCentreAround = nullptr;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.useBottomRightCornerResizer = false;

        // The dialog owns the panel and deletes both when closed; the look-and-feel reference is
        // weak, so the dialog may outlive the editor.
        options.launchAsync();
    }
}
