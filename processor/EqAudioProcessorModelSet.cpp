// Builds the nineteen boost models from the module's embedded model files.

#include "EqAudioProcessor.h"

#include "EmbeddedResources.h"
#include "ModelFileReader.h"

#include <nam/ArchitectureRegistry.h>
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

    // A file that the JSON reader or the model kit refuses leaves its slot empty:
    // the pedal then passes that slot's signal through rather than failing to
    // load in the host.
    try
    {
        auto record = ModelFileReader::readRecord (data, size);
        if (! record.has_value())
            return;

        models[(size_t) slot] = std::shared_ptr<nam::DSP> (nam::createDSP (std::move (*record)));
    }
    catch (const std::exception&)
    {
        models[(size_t) slot] = nullptr;
    }
}
