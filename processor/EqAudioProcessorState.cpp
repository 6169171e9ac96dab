// The state chunk the host saves and restores, and the editor scale it carries.

#include "EqAudioProcessor.h"

#include "EqAudioProcessorEditor.h"

namespace
{
    const juce::Identifier sizeProperty { "size" };

    double snapToEditorScale (double stored)
    {
        if (stored > 0.875)
            return 1.0;
        if (stored > 0.625)
            return 0.75;
        return 0.5;
    }
}

void EqAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A copy taken under the parameter tree's lock, so that a save on the host's
    // thread never reads the tree while the message thread writes it; the copy
    // also carries the parameters' latest values.
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void EqAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto restore = [&]
    {
        const auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;

        parameters.replaceState (juce::ValueTree::fromXml (*xml));

        auto state = parameters.state;
        if (! state.hasProperty (sizeProperty))
            state.setProperty (sizeProperty, 0.75, nullptr);
        else
            editorScale.store (snapToEditorScale (static_cast<double> (state.getProperty (sizeProperty))));

        if (juce::MessageManager::existsAndIsCurrentThread())
            pushScaleToEditor();
        else
            triggerAsyncUpdate();

        modelEngine.requestModel (boostValue->load() * 0.01f);
    };

    restore();
    stateRestored.store (true);
}

void EqAudioProcessor::handleAsyncUpdate()
{
    pushScaleToEditor();
}

void EqAudioProcessor::pushScaleToEditor()
{
    if (auto* editor = dynamic_cast<EqAudioProcessorEditor*> (getActiveEditor()))
    {
        editor->scale = editorScale.load();
        editor->updateEditorScale();
    }
}
