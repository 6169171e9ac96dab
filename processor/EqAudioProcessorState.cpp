// The state chunk the host saves and restores, and the editor scale it carries.

#include "EqAudioProcessor.h"

#include "EqAudioProcessorEditor.h"
#include "StateChunkReader.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
    const juce::Identifier sizeProperty { "size" };
    const juce::Identifier parameterType { "PARAM" };
    const juce::Identifier parameterIdProperty { "id" };
    const juce::Identifier parameterValueProperty { "value" };

    /** Keeps, of the root's children, the PARAM element that the parameter tree
        would take each parameter's value from (the last one naming it), without
        children of its own. Nothing else in a chunk is read by the plug-in, and
        kept, it would be saved again with every project: the tree that results
        is what the plug-in itself writes. */
    void dropWhatNoParameterReads (juce::XmlElement& root, juce::AudioProcessorValueTreeState& parameters)
    {
        std::map<juce::String, juce::XmlElement*> lastForParameter;

        for (auto* child : root.getChildIterator())
            if (child->getTagName() == parameterType.toString())
                if (const auto id = child->getStringAttribute (parameterIdProperty); parameters.getParameter (id) != nullptr)
                    lastForParameter[id] = child;

        std::vector<juce::XmlElement*> unread;

        for (auto* child : root.getChildIterator())
        {
            const auto kept = lastForParameter.find (child->getStringAttribute (parameterIdProperty));

            if (kept == lastForParameter.end() || kept->second != child)
                unread.push_back (child);
        }

        for (auto* child : unread)
            root.removeChildElement (child, true);

        for (auto* child : root.getChildIterator())
            child->deleteAllChildElements();
    }

    /** The writer escapes more than a reader needs (a quotation mark inside
        apostrophes comes back as six bytes), so a tree from a chunk near the
        size limit could be saved larger than a restore accepts. Such a chunk is
        refused now rather than after the next save: whatever the plug-in saves,
        it can restore. The room left covers what the plug-in adds to a restored
        tree (missing PARAMs, "size", a preset name of a few hundred characters). */
    bool fitsInAChunkWhenSavedAgain (const juce::XmlElement& root)
    {
        constexpr std::size_t roomForWhatThePlugInAdds = 4096;
        const auto savedBytes = root.toString (juce::XmlElement::TextFormat().singleLine()).getNumBytesAsUTF8();
        return savedBytes + roomForWhatThePlugInAdds <= StateChunkReader::maxTextBytes;
    }

    /** A value that is not a finite number within its parameter's range is
        removed, so that the parameter tree treats it as it treats a PARAM
        without a value: the parameter takes its default. A NaN would otherwise
        reach the host, be saved again and silence the signal path. */
    void dropValuesOutOfRange (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
    {
        for (auto child : state)
        {
            auto* parameter = parameters.getParameter (child.getProperty (parameterIdProperty).toString());

            if (parameter == nullptr || ! child.hasProperty (parameterValueProperty))
                continue;

            // Converted as the parameter tree converts it.
            const auto value = static_cast<double> (child.getProperty (parameterValueProperty));
            const auto& range = parameter->getNormalisableRange();

            if (! std::isfinite (value) || std::abs (value) > std::numeric_limits<float>::max()
                || static_cast<float> (value) < range.start || static_cast<float> (value) > range.end)
                child.removeProperty (parameterValueProperty, nullptr);
        }
    }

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
        const auto xml = StateChunkReader::read (data, sizeInBytes);
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
            return;

        dropWhatNoParameterReads (*xml, parameters);
        if (! fitsInAChunkWhenSavedAgain (*xml))
            return;

        auto restored = juce::ValueTree::fromXml (*xml);
        dropValuesOutOfRange (restored, parameters);

        parameters.replaceState (restored);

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
