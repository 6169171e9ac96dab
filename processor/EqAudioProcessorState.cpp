// The state chunk the host saves and restores, and the editor scale it carries.
//
// The host saves and restores on a thread of its own while the message thread
// runs the editor. The parameter tree swaps and copies its state under a lock
// of its own, and nothing else here writes the live tree: what the editor and
// the standalone application set (the chosen scale, the first-run marks) lives
// in atomics, is written into the copy that a save serialises, and is read from
// a restored tree before that tree replaces the live one.

#include "EqAudioProcessor.h"

#include "DecimalText.h"
#include "EqAudioProcessorEditor.h"
#include "StateProperties.h"
#include "StateRestore.h"

#include <optional>

namespace
{
    double snapToEditorScale (double stored)
    {
        if (stored > 0.875)
            return 1.0;
        if (stored > 0.625)
            return 0.75;
        return 0.5;
    }

    /** A first-run mark goes into a save when it is set and not there already:
        a restored mark keeps the text it was saved with. */
    void addMarkIfSet (juce::ValueTree& state, const juce::Identifier& name, const std::atomic<bool>& mark)
    {
        if (mark.load() && ! state.hasProperty (name))
            state.setProperty (name, true, nullptr);
    }
}

void EqAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A copy taken under the parameter tree's lock, so that a save on the host's
    // thread never reads the tree while a restore swaps it; the copy also
    // carries the parameters' latest values.
    juce::ValueTree state;
    std::optional<double> chosenScale;

    {
        const std::lock_guard<std::mutex> lock (editorScaleLock);
        state = parameters.copyState();

        if (editorScaleChosen.load())
            chosenScale = editorScale.load();
    }

    if (chosenScale.has_value())
        state.setProperty (StateProperties::size, *chosenScale, nullptr);

    addMarkIfSet (state, StateProperties::muteInputInitialized, firstRunMarks.muteInputInitialized);
    addMarkIfSet (state, StateProperties::bufferSizeInitialized, firstRunMarks.bufferSizeInitialized);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void EqAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = StateRestore::treeFromChunk (data, sizeInBytes, stateType, parameters);

    if (! restored.has_value())
        return;

    // Everything that comes from the restored tree is taken before it goes live.
    // A state without a scale (a fresh instance's, a DAW preset's) restores the
    // default one: the open editor, the next editor and the next save all show
    // the scale the restored tree holds.
    if (! restored->hasProperty (StateProperties::size))
        restored->setProperty (StateProperties::size, defaultEditorScale, nullptr);

    const auto restoredScale = snapToEditorScale (
        DecimalText::parseLeading (restored->getProperty (StateProperties::size).toString().toStdString()));

    firstRunMarks.muteInputInitialized.store (restored->hasProperty (StateProperties::muteInputInitialized));
    firstRunMarks.bufferSizeInitialized.store (restored->hasProperty (StateProperties::bufferSizeInitialized));

    {
        const std::lock_guard<std::mutex> lock (editorScaleLock);
        editorScale.store (restoredScale);
        // The restored "size" stands until the scale button is used again.
        editorScaleChosen.store (false);
        parameters.replaceState (*restored);
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        pushScaleToEditor();
    else
        triggerAsyncUpdate();

    modelEngine.requestModel (boostValue->load() * 0.01f);
}

void EqAudioProcessor::rememberChosenEditorScale (double scale)
{
    const std::lock_guard<std::mutex> lock (editorScaleLock);
    editorScale.store (scale);
    editorScaleChosen.store (true);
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
