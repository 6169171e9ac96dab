#include "BoostModelEngine.h"

#include <algorithm>
#include <cmath>

BoostModelEngine::BoostModelEngine()
    : currentResampler (std::make_unique<Resampler> (48000.0)),
      previousResampler (std::make_unique<Resampler> (48000.0))
{
}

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

    crossfadeLength = isHostRateSupported (hostSampleRate)
                          ? static_cast<std::uint32_t> (static_cast<std::int64_t> (hostSampleRate * 0.2))
                          : 0;

    // One-pole low-pass at 3 kHz (bilinear transform, pre-warped): it softens the
    // seam between two models while the new one fades in. Where 3 kHz is not below
    // half the host rate there is nothing to soften and the filter passes the mix.
    const double warpedCorner = 9424.77796076938 / hostSampleRate;
    if (isHostRateSupported (hostSampleRate) && warpedCorner < 0.5 * 3.14159265358979323846)
    {
        const auto g = static_cast<float> (std::tan (warpedCorner));
        crossfadeFilter.b0 = g / (g + 1.0f);
        crossfadeFilter.b1 = crossfadeFilter.b0;
        crossfadeFilter.a1 = (g - 1.0f) / (g + 1.0f);
    }
    else
    {
        crossfadeFilter.b0 = 1.0f;
        crossfadeFilter.b1 = 0.0f;
        crossfadeFilter.a1 = 0.0f;
    }
    clearCrossfade();

    crossfadeScratch.resize ((size_t) std::max (bufferSize, 0));
    lastOutput = 0.0f;

    if (! isHostRateSupported (hostSampleRate))
    {
        modelBlockSize = 0;
        return;
    }

    if (runsAtModelRate())
    {
        modelBlockSize = blockSize;
    }
    else
    {
        // The containers run at the nearest whole host rate, so the frame counts follow it.
        const double wholeHostRate = std::max (1.0, std::round (hostSampleRate));
        resamplerBlockSize = static_cast<int> (std::clamp (std::floor (maxModelFramesPerPiece * wholeHostRate / modelSampleRate),
                                                           1.0, (double) maxResamplerBlock));
        currentResampler->Reset (hostSampleRate, resamplerBlockSize);
        previousResampler->Reset (hostSampleRate, resamplerBlockSize);

        // Through the resampler the models see a few more frames per call than the host sends.
        const int hostPiece = std::min (std::max (blockSize, 1), resamplerBlockSize);
        const double slowerRate = std::min (hostSampleRate, wholeHostRate);
        modelBlockSize = static_cast<int> (std::ceil ((double) hostPiece * modelSampleRate / slowerRate)) + 16;
    }

    for (auto& model : models)
        if (model != nullptr)
            model->Reset (modelSampleRate, modelBlockSize);
}

int BoostModelEngine::getLatencySamples() const
{
    if (runsAtModelRate() || ! isHostRateSupported (hostSampleRate))
        return 0;
    return currentResampler->GetLatency();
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
            // A new request in the middle of a crossfade drops the model that was fading out;
            // the filter then glides from what was last heard instead of jumping.
            seedFilterFromLastOutput = crossfading;
            previousModel = currentModel;
            std::swap (currentResampler, previousResampler);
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

    if (currentModel == nullptr || ! isHostRateSupported (hostSampleRate))
    {
        std::copy (input, input + std::max (numSamples, 0), output);
    }
    else
    {
        // A resampling container only takes as many host samples per call as it was
        // prepared for, so longer host blocks are served in pieces.
        const int pieceLimit = runsAtModelRate() ? std::max (numSamples, 1) : resamplerBlockSize;

        for (int start = 0; start < numSamples; start += pieceLimit)
            processChunk (input + start, output + start, std::min (pieceLimit, numSamples - start));
    }

    if (numSamples > 0)
        lastOutput = static_cast<float> (output[numSamples - 1]);
}

void BoostModelEngine::processChunk (const double* input, double* output, int numSamples) noexcept
{
    // The models never write their input; the kit's interface just isn't const.
    auto* in = const_cast<double*> (input);

    runModel (currentModel, *currentResampler, in, output, numSamples);

    if (! crossfading)
        return;

    double* scratch = crossfadeScratch.data();
    runModel (previousModel, *previousResampler, in, scratch, numSamples);

    auto& f = crossfadeFilter;

    for (int j = 0; j < numSamples; ++j)
    {
        const float u = crossfadeLength > 0 ? static_cast<float> (crossfadePosition) / static_cast<float> (crossfadeLength)
                                            : 1.0f;
        const float oneMinusU = 1.0f - u;
        const auto mix = static_cast<float> ((double) oneMinusU * scratch[j] + (double) u * output[j]);

        // Starting the filter at rest on its first input keeps the seam continuous: from
        // zero it would pull the first samples of the crossfade towards silence.
        if (crossfadePosition == 0)
        {
            const float rest = seedFilterFromLastOutput ? lastOutput : mix;
            f.x1 = rest;
            f.y1 = rest;
        }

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
    if (runsAtModelRate())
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
