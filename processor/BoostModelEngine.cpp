#include "BoostModelEngine.h"

#include <algorithm>
#include <cmath>

BoostModelEngine::BoostModelEngine() = default;

BoostModelEngine::~BoostModelEngine() = default;

void BoostModelEngine::setModels (std::vector<std::shared_ptr<nam::DSP>> newModels, double newModelSampleRate)
{
    models = std::move (newModels);
    modelSampleRate = newModelSampleRate;
    modelCount = static_cast<int> (models.size());
}

int BoostModelEngine::slotForBoostFraction (float boostFraction) const noexcept
{
    // Written so that NaN falls to the bottom slot as well.
    float x = boostFraction > 0.0f ? boostFraction : 0.0f;
    x = std::min (x, 1.0f);

    const float scaled = std::floor (x * static_cast<float> (modelCount - 1) + 1e-4f);
    int slot = static_cast<int> (scaled);
    slot = std::max (slot, 0);
    return std::min (slot, modelCount - 1);
}

void BoostModelEngine::selectModel (float boostFraction)
{
    const int slot = slotForBoostFraction (boostFraction);
    targetIndex.store (slot);
    currentIndex = slot;

    currentModel = (slot >= 0 && slot < static_cast<int> (models.size())) ? models[(size_t) slot] : nullptr;
    previousModel = currentModel;
    clearCrossfade();
}

void BoostModelEngine::requestModel (float boostFraction) noexcept
{
    targetIndex.store (slotForBoostFraction (boostFraction));
}

void BoostModelEngine::prepare (double newHostSampleRate, int blockSize, int bufferSize)
{
    hostSampleRate = newHostSampleRate;
    maxBlockSize = blockSize;

    currentResampler.Reset (hostSampleRate, maxResamplerBlock);
    previousResampler.Reset (hostSampleRate, maxResamplerBlock);

    crossfadeLength = static_cast<std::uint32_t> (static_cast<std::int64_t> (hostSampleRate * 0.2));

    // One-pole low-pass at 3 kHz (bilinear transform, pre-warped): it softens the
    // seam between two models while the new one fades in.
    const auto g = static_cast<float> (std::tan (9424.77796076938 / hostSampleRate));
    crossfadeFilter.b0 = g / (g + 1.0f);
    crossfadeFilter.b1 = crossfadeFilter.b0;
    crossfadeFilter.a1 = (g - 1.0f) / (g + 1.0f);
    clearCrossfade();

    crossfadeScratch.resize ((size_t) std::max (bufferSize, 0));

    // Through the resampler the models see a few more frames per call than the host sends.
    modelBlockSize = hostSampleRate == modelSampleRate
                         ? blockSize
                         : static_cast<int> (std::ceil ((double) blockSize * modelSampleRate / hostSampleRate)) + 16;

    for (auto& model : models)
        if (model != nullptr)
            model->Reset (modelSampleRate, modelBlockSize);
}

int BoostModelEngine::getLatencySamples() const
{
    return hostSampleRate == modelSampleRate ? 0 : currentResampler.GetLatency();
}

void BoostModelEngine::clearCrossfade() noexcept
{
    crossfading = false;
    crossfadePosition = 0;
    crossfadeFilter.x1 = 0.0f;
    crossfadeFilter.y1 = 0.0f;
}

void BoostModelEngine::process (const double* input, double* output, int numSamples) noexcept
{
    const int target = targetIndex.load();

    if (target != currentIndex)
    {
        const bool inList = target >= 0 && target < static_cast<int> (models.size());
        const auto& requested = inList ? models[(size_t) target] : nullptr;

        if (requested != currentModel)
        {
            previousModel = currentModel;
            currentModel = requested;
            clearCrossfade();
            crossfading = true;
        }

        currentIndex = target;
    }

    // Moving from or to an empty slot has nothing to blend with.
    if (crossfading && (currentModel == nullptr || previousModel == nullptr || currentModel == previousModel))
    {
        clearCrossfade();
        previousModel = currentModel;
    }

    if (currentModel == nullptr)
    {
        std::copy (input, input + std::max (numSamples, 0), output);
        return;
    }

    // A resampling container only takes as many host samples per call as it was
    // prepared for, so longer host blocks are served in pieces.
    const int pieceLimit = hostSampleRate == modelSampleRate ? std::max (numSamples, 1) : maxResamplerBlock;

    for (int start = 0; start < numSamples; start += pieceLimit)
        processChunk (input + start, output + start, std::min (pieceLimit, numSamples - start));
}

void BoostModelEngine::processChunk (const double* input, double* output, int numSamples) noexcept
{
    // The models never write their input; the kit's interface just isn't const.
    auto* in = const_cast<double*> (input);

    runModel (currentModel, currentResampler, in, output, numSamples);

    if (! crossfading)
        return;

    double* scratch = crossfadeScratch.data();
    runModel (previousModel, previousResampler, in, scratch, numSamples);

    auto& f = crossfadeFilter;

    for (int j = 0; j < numSamples; ++j)
    {
        const float u = crossfadeLength > 0 ? static_cast<float> (crossfadePosition) / static_cast<float> (crossfadeLength)
                                            : 1.0f;
        const float oneMinusU = 1.0f - u;
        const auto mix = static_cast<float> ((double) oneMinusU * scratch[j] + (double) u * output[j]);
        const float y = (f.x1 * f.b1 + mix * f.b0) - f.y1 * f.a1;
        f.x1 = mix;
        f.y1 = y;
        output[j] = static_cast<double> (oneMinusU * y + mix * u);

        if (++crossfadePosition >= crossfadeLength)
        {
            clearCrossfade();
            previousModel = currentModel;
            break;
        }
    }
}

void BoostModelEngine::runModel (const std::shared_ptr<nam::DSP>& model, Resampler& container,
                                 double* input, double* output, int numSamples) noexcept
{
    if (hostSampleRate == modelSampleRate)
    {
        double* inputs[] = { input };
        double* outputs[] = { output };
        model->process (inputs, outputs, numSamples);
        return;
    }

    // Captures one reference, so it lives in std::function's own storage and
    // nothing is allocated on the audio thread.
    const std::function<void (double**, double**, int)> modelProcessCallback =
        [&model] (double** inputs, double** outputs, int frames)
    {
        double* modelInputs[] = { inputs[0] };
        double* modelOutputs[] = { outputs[0] };
        model->process (modelInputs, modelOutputs, frames);
    };

    double* inputs[] = { input };
    double* outputs[] = { output };
    container.ProcessBlock (inputs, outputs, numSamples, modelProcessCallback);
}
