#include "PresetManager.h"

namespace Service
{

namespace
{
    // The documents folder that every user of the machine shares. Linux has none: JUCE
    // answers /opt there, which a normal user cannot write to and which a process run
    // as root should not fill, so Linux uses the user's own documents folder. Where the
    // shared folder cannot be found, the user's own documents are used as well, so that
    // we never try to create folders at the root of a drive.
    juce::File presetFolderBase()
    {
       #if JUCE_LINUX || JUCE_BSD
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
       #else
        auto base = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
        if (base == juce::File())
            base = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        return base;
       #endif
    }
}

juce::File PresetManager::resolveDefaultDirectory()
{
    return presetFolderBase().getChildFile ("Orvalen").getChildFile (juce::String ("Kelvaro") + " Presets");
}

const juce::File PresetManager::defaultDirectory = PresetManager::resolveDefaultDirectory();
const juce::String PresetManager::extension { "preset" };
const juce::String PresetManager::presetNameProperty { "presetName" };

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state)
{
    if (defaultDirectory != juce::File() && ! defaultDirectory.exists())
        (void) defaultDirectory.createDirectory();

    valueTreeState.state.addListener (this);
    bindPresetName (valueTreeState.state);
}

PresetManager::~PresetManager()
{
    valueTreeState.state.removeListener (this);
}

void PresetManager::valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged)
{
    bindPresetName (treeWhichHasBeenChanged);
}

void PresetManager::bindPresetName (juce::ValueTree& tree)
{
    presetNameValue.referTo (tree.getPropertyAsValue (presetNameProperty, nullptr));
}

} // namespace Service
