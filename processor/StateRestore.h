#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <optional>

#include "StateChunkReader.h"

/** Turns a saved state chunk into the tree a restore installs.

    The tree is built from what the plug-in reads and nothing else: the root's
    known properties ("presetName", "version", "size" and the two first-run
    marks) as the texts they were saved as, and for each parameter the last
    PARAM child naming it (the one the parameter tree itself would read) with
    its id and value. Everything else in a chunk is left out, so it is neither
    built nor saved again with every project.

    A PARAM value counts only when its whole text is a finite decimal number
    within the parameter's range; otherwise the PARAM is kept without a value,
    and the parameter tree gives that parameter its default, as for a PARAM
    that never had one. */
namespace StateRestore
{
    /** The longest text a kept root property may have; a longer one is left
        out. JUCE's writer escapes a byte into at most ten ("&#1114111;"), so
        the five of them at this length still save into a chunk the reader
        takes back: whatever the plug-in accepts, it saves into a chunk it
        accepts again. A preset name of a thousand characters needs at most 4 kB. */
    inline constexpr std::size_t maxPropertyTextBytes = 16384;

    /** The tree of an accepted document, or nothing when its root is not the
        state's type (in any letter case). */
    std::optional<juce::ValueTree> buildTree (const StateChunkReader::Document& document,
                                              const juce::Identifier& stateType,
                                              juce::AudioProcessorValueTreeState& parameters);

    /** The tree a chunk restores, or nothing when the chunk is refused. */
    std::optional<juce::ValueTree> treeFromChunk (const void* chunk, int sizeInBytes, const juce::Identifier& stateType,
                                                  juce::AudioProcessorValueTreeState& parameters);
}
