#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <dsp/ResamplingContainer.h>
#include <nam/DSP.h>

/** Runs the model of the selected boost slot on the mono signal, at the models'
    own rate, and crossfades between models when the slot changes.

    The model list is shared with the processor, which keeps every model alive for
    its whole life, so nothing here ever frees a model on the audio thread. */
class BoostModelEngine
{
public:
    using Resampler = dsp::ResamplingContainer<double, 1, 12>;

    /** Longest block a resampling container is prepared for, in host samples. */
    static constexpr int maxResamplerBlock = 8192;

    /** Most model-rate frames one container call may produce. At low host rates one host
        sample becomes many model samples, so the containers take shorter host pieces there
        and the models' buffers stay the same size whatever the rate. */
    static constexpr int maxModelFramesPerPiece = 16384;

    /** Host rates the models are run at (through a container away from the model rate).
        Outside them the model stage passes its input through and reports no latency. */
    static constexpr double lowestHostRate = 1.0;
    static constexpr double highestHostRate = 768000.0;
    static bool isHostRateSupported (double rate) noexcept { return rate >= lowestHostRate && rate <= highestHostRate; }

    BoostModelEngine();
    ~BoostModelEngine();

    void setModels (std::vector<std::shared_ptr<nam::DSP>> newModels, double newModelSampleRate);

    /** Selects a slot at once, without a crossfade (construction only). */
    void selectModel (float boostFraction);

    /** Asks the audio thread to move to another slot at its next block; any thread. */
    void requestModel (float boostFraction) noexcept;

    void prepare (double newHostSampleRate, int blockSize, int bufferSize);
    int getLatencySamples() const;

    /** The per-block model stage: reads input[0..n), writes output[0..n). */
    void process (const double* input, double* output, int numSamples) noexcept;

    /** Slot of a boost fraction (boost / 100) for the current number of slots. */
    int slotForBoostFraction (float boostFraction) const noexcept;

    // Read-only views for tests and tools.
    int getModelCount() const noexcept { return modelCount; }
    int getTargetIndex() const noexcept { return targetIndex.load(); }
    int getCurrentIndex() const noexcept { return currentIndex; }
    bool isCrossfading() const noexcept { return crossfading; }
    std::uint32_t getCrossfadeLength() const noexcept { return crossfadeLength; }
    std::uint32_t getCrossfadePosition() const noexcept { return crossfadePosition; }
    const std::shared_ptr<nam::DSP>& getCurrentModel() const noexcept { return currentModel; }
    const std::shared_ptr<nam::DSP>& getPreviousModel() const noexcept { return previousModel; }
    int getModelBlockSize() const noexcept { return modelBlockSize; }
    int getResamplerBlockSize() const noexcept { return resamplerBlockSize; }
    bool isPassingThrough() const noexcept { return ! isHostRateSupported (hostSampleRate); }

    struct CrossfadeFilter
    {
        float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f;
        float x1 = 0.0f, y1 = 0.0f;
    };
    const CrossfadeFilter& getCrossfadeFilter() const noexcept { return crossfadeFilter; }

private:
    // Only a host at exactly the model rate feeds the models directly; any other rate,
    // however close, goes through a resampling container.
    bool runsAtModelRate() const noexcept { return std::equal_to<double>() (hostSampleRate, modelSampleRate); }

    void runModel (const std::shared_ptr<nam::DSP>& model, Resampler& container,
                   double* input, double* output, int numSamples) noexcept;
    void processChunk (const double* input, double* output, int numSamples) noexcept;
    void clearCrossfade() noexcept;

    int modelCount = 1;
    std::uint32_t crossfadeLength = 9600;
    std::uint32_t crossfadePosition = 0;
    bool crossfading = false;
    bool seedFilterFromLastOutput = false;
    float lastOutput = 0.0f;
    CrossfadeFilter crossfadeFilter;
    std::vector<std::shared_ptr<nam::DSP>> models;
    std::shared_ptr<nam::DSP> currentModel;
    std::shared_ptr<nam::DSP> previousModel;
    std::atomic<int> targetIndex { 0 };
    int currentIndex = 0;
    // A container holds the recent input and output of the model that runs in it, so the two
    // change roles together with their models when a crossfade starts.
    std::unique_ptr<Resampler> currentResampler;
    std::unique_ptr<Resampler> previousResampler;
    std::vector<double> crossfadeScratch;
    double hostSampleRate = 48000.0;
    double modelSampleRate = 48000.0;
    int maxBlockSize = 0;
    int modelBlockSize = 0;
    int resamplerBlockSize = maxResamplerBlock;
};
