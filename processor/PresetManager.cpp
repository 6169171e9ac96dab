#include "PresetManager.h"

namespace Service
{

namespace
{
    // The public documents folder, unless it cannot be found: then the user's own
    // documents, so that we never try to create folders at the root of a drive.
    juce::File presetFolderBase()
    {
        auto base = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
        if (base == juce::File())
            base = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        return base;
    }
}

const juce::File PresetManager::defaultDirectory =
    presetFolderBase().getChildFile ("Orvalen").getChildFile (juce::String ("Kelvaro") + " Presets");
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
