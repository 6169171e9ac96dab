// Builds the nineteen boost models from the module's embedded model files.

#include "EqAudioProcessor.h"

#include "EmbeddedResources.h"

#include <nam/ArchitectureRegistry.h>
#include <nam/ModelData.h>
#include <nam/ModelFactory.h>

#include <mutex>

namespace
{
    // Hosts may build processors on several threads at once; the registry's
    // test-then-register must not interleave, or the second registration throws.
    void registerModelArchitectures()
    {
        static std::mutex registryMutex;
        const std::lock_guard<std::mutex> lock (registryMutex);

        for (const char* architecture : { "WaveNet", "SlimmableContainer", "ConvNet", "LSTM", "Linear" })
            if (! nam::hasConfigParser (architecture))
                nam::registerConfigParser (architecture, nam::builtinConfigParser (architecture));
    }

    nlohmann::json reparseObject (const juce::var& value)
    {
        const juce::var object (value.getDynamicObject());
        return nlohmann::json::parse (juce::JSON::toString (object).toStdString());
    }

    void readModelWeights (const juce::var& value, std::vector<float>& weights)
    {
        const auto* array = value.getArray();
        if (array == nullptr)
            return;

        weights.reserve ((size_t) array->size());
        for (const auto& element : *array)
            if (element.isDouble())
                weights.push_back (static_cast<float> (static_cast<double> (element)));
    }
}

void EqAudioProcessor::loadModelSet()
{
    registerModelArchitectures();

    models.resize ((size_t) modelSlotCount);

    int slot = 0;
    for (double gain = 1.0; gain <= 10.0; gain += 0.5, ++slot)
        loadBoostModel (gain, slot);
}

void EqAudioProcessor::loadBoostModel (double gain, int slot)
{
    const auto resourceName = "BOOSTGAIN" + juce::String (gain, 1).replace (".", "_") + "_wav_nam";

    int size = 0;
    const char* data = findEmbeddedResource (resourceName.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return;

    juce::MemoryInputStream stream (data, (size_t) size, false);
    const auto json = juce::JSON::parse (stream.readEntireStreamAsString());
    auto* object = json.getDynamicObject();
    if (! json.isObject() || object == nullptr)
        return;

    // A file that the JSON reader or the model kit refuses leaves its slot empty:
    // the pedal then passes that slot's signal through rather than failing to load
    // in the host.
    try
    {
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
                readModelWeights (value, record.weights);
            else if (key == "sample_rate")
                record.expected_sample_rate = static_cast<double> (value);
        }

        models[(size_t) slot] = std::shared_ptr<nam::DSP> (nam::createDSP (std::move (record)));
    }
    catch (const std::exception&)
    {
        models[(size_t) slot] = nullptr;
    }
}
