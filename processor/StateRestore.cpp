/*
 * Builds the value tree a restore installs from a StateChunkReader outline, copying only the root
 * properties and PARAM children the plug-in reads. treeFromChunk() reads the chunk and passes an
 * accepted outline to buildTree(). buildTree() checks the root tag, filters the root's attributes
 * through isKeptRootProperty() and the length cap, then keeps one PARAM per known parameter. A
 * PARAM's value is kept only when parameterValue() accepts it.
 */
#include "StateRestore.h"

#include "AsciiText.h"
#include "DecimalText.h"
#include "PresetManager.h"
#include "StateProperties.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
    // Worked out: 5 × 10 × 16384 + 4096 = 823,296 bytes, below the reader's 1,048,576. So five
    // properties at their longest, each byte escaped to ten, still leave 4096 bytes for the rest.
    static_assert (5 * 10 * StateRestore::maxPropertyTextBytes + 4096 <= StateChunkReader::maxTextBytes,
                   "five kept properties, escaped at worst, with the PARAMs around them must fit in a chunk");

    // Exact, case-sensitive match against the five root property names that buildTree() keeps.
    bool isKeptRootProperty (const std::string& name)
    {
        for (const auto& known : { juce::Identifier (Service::PresetManager::presetNameProperty), StateProperties::version,
                                   StateProperties::size, StateProperties::muteInputInitialized,
                                   StateProperties::bufferSizeInitialized })
            if (name == known.toString().toStdString())
                return true;

        return false;
    }

    juce::String fromUtf8 (const std::string& text)
    {
        // The cast to int fits because the reader bounds every text to maxTextBytes.
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** The value of a PARAM as its parameter takes it, or nothing. */
    std::optional<double> parameterValue (const std::string& text, const juce::RangedAudioParameter& parameter)
    {
        // The magnitude cap keeps the cast to float defined. The range test then uses the float,
        // so a text that rounds onto an end of the range counts as inside it, while the double
        // itself is what is returned.
        const auto value = DecimalText::parseWhole (text);

        if (! value.has_value() || std::abs (*value) > std::numeric_limits<float>::max())
            return std::nullopt;

        // Compared as the parameter stores it.
        const auto& range = parameter.getNormalisableRange();
        const auto asFloat = static_cast<float> (*value);

        if (asFloat < range.start || asFloat > range.end)
            return std::nullopt;

        return value;
    }
}

namespace StateRestore
{
    std::optional<juce::ValueTree> buildTree (const StateChunkReader::Document& document, const juce::Identifier& stateType,
                                              juce::AudioProcessorValueTreeState& parameters)
    {
        // Ignoring case, a root that spells the state type in other letters is still taken.
        if (! AsciiText::sameIgnoringCase (document.root.tag, stateType.toString().toStdString()))
            return std::nullopt;

        // A restored tree keeps the tag as it was written.
        juce::ValueTree tree { juce::Identifier (fromUtf8 (document.root.tag)) };

        for (const auto& [name, value] : document.root.attributes)
        {
            // An overlong property is left out like an unknown one; the rest restores.
            if (! isKeptRootProperty (name) || value.size() > maxPropertyTextBytes)
                continue;

            tree.setProperty (juce::Identifier (fromUtf8 (name)), fromUtf8 (value), nullptr);
        }

        // First pass: for each PARAM whose id names an existing parameter, the map ends up holding
        // the last such child. Example: two PARAMs with id "gain" and values 1 and 2 leave only
        // the second.
        std::map<std::string, const StateChunkReader::Element*> lastForParameter;
        const auto parameterType = StateProperties::parameterType.toString().toStdString();
        const auto idName = StateProperties::parameterId.toString().toStdString();

        for (const auto& child : document.children)
            if (child.tag == parameterType)
                if (const auto* id = child.findAttribute (idName); id != nullptr && parameters.getParameter (fromUtf8 (*id)) != nullptr)
                    lastForParameter[*id] = &child;

        // The second pass keeps document order and emits only each recorded child. count() is
        // tested first so that operator[] never inserts. The pointer match also skips non-PARAM
        // children that share an id.
        for (const auto& child : document.children)
        {
            const auto* id = child.findAttribute (idName);

            if (id == nullptr || lastForParameter.count (*id) == 0 || lastForParameter[*id] != &child)
                continue;

            juce::ValueTree parameterTree { StateProperties::parameterType };
            parameterTree.setProperty (StateProperties::parameterId, fromUtf8 (*id), nullptr);

            // getParameter() cannot return null here, since the map holds only ids that named a
            // parameter.
            if (const auto* text = child.findAttribute (StateProperties::parameterValue.toString().toStdString()))
                if (const auto value = parameterValue (*text, *parameters.getParameter (fromUtf8 (*id))))
                    parameterTree.setProperty (StateProperties::parameterValue, *value, nullptr);

            tree.appendChild (parameterTree, nullptr);
        }

        return tree;
    }

    std::optional<juce::ValueTree> treeFromChunk (const void* chunk, int sizeInBytes, const juce::Identifier& stateType,
                                                  juce::AudioProcessorValueTreeState& parameters)
    {
        const auto document = StateChunkReader::read (chunk, sizeInBytes);

        if (! document.has_value())
            return std::nullopt;

        return buildTree (*document, stateType, parameters);
    }
}
