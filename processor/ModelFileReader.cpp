/*
 * Turns one embedded model file into a model record. The top level is parsed with JUCE's JSON
 * reader, and the known keys are copied over while others are ignored. "config" and "metadata" are
 * re-serialised for nlohmann_json, and only fractional numbers are kept as weights.
 */
#include "ModelFileReader.h"

namespace ModelFileReader
{

namespace
{
    nlohmann::json reparseObject (const juce::var& value)
    {
        const juce::var object (value.getDynamicObject());
        return nlohmann::json::parse (juce::JSON::toString (object).toStdString());
    }

    // Only numbers written with a fraction or an exponent are weights; integers
    // and anything else in the list are skipped.
    void readWeights (const juce::var& value, std::vector<float>& weights)
    {
        const auto* array = value.getArray();
        if (array == nullptr)
            return;

        // The reservation counts every element, including the integers that are skipped.
        weights.reserve ((size_t) array->size());
        for (const auto& element : *array)
            if (element.isDouble())
                weights.push_back (static_cast<float> (static_cast<double> (element)));
    }
}

std::optional<nam::ModelData> readRecord (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return std::nullopt;

    // The stream reads the caller's bytes in place without copying them.
    juce::MemoryInputStream stream (data, (size_t) size, false);
    const auto json = juce::JSON::parse (stream.readEntireStreamAsString());
    auto* object = json.getDynamicObject();
    // Text that is not a JSON object, such as an array or a parse failure, yields nothing.
    if (! json.isObject() || object == nullptr)
        return std::nullopt;

    nam::ModelData record;

    for (const auto& property : object->getProperties())
    {
        const auto key = property.name.toString();
        const auto& value = property.value;

        if (key == "version")
            record.version = value.toString().toStdString();
        else if (key == "architecture")
            record.architecture = value.toString().toStdString();
        else if (key == "config")
            record.config = reparseObject (value);
        else if (key == "metadata")
            record.metadata = reparseObject (value);
        else if (key == "weights")
            readWeights (value, record.weights);
        else if (key == "sample_rate")
            record.expected_sample_rate = static_cast<double> (value);
    }

    // A record missing some keys is still returned; the model kit decides whether it can build
    // from it.
    return record;
}

} // namespace ModelFileReader
