#pragma once

#include <juce_core/juce_core.h>

#include <nam/ModelData.h>

#include <optional>

/** Reading one model file from the module's embedded bytes.

    The top level is read with JUCE's JSON reader; the "config" and "metadata"
    objects are written back out and handed to nlohmann_json, which is what the
    model kit consumes. */
namespace ModelFileReader
{
    /** The model record of a file, or nothing when its text is not a JSON object.
        Throws what nlohmann_json throws for a "config" or "metadata" that is not an object. */
    std::optional<nam::ModelData> readRecord (const char* data, int size);
}
