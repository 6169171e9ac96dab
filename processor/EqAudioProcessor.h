#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "BoostModelEngine.h"
#include "FirstRunMarks.h"
#include "PresetManager.h"

namespace nam
{
class DSP;
}

/** The processor a host drives: the pedal's parameters, its signal chain around
    the neural model engine, the level readings for the editor and the saved state. */
class EqAudioProcessor final : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::AsyncUpdater
{
public:
    EqAudioProcessor();
    ~EqAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass: the input delayed by the reported latency, so that
        bypassed audio stays where the host's delay compensation expects it. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void handleAsyncUpdate() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static double qFromSemitones (float semitones);

    float getInputLevelDb() const noexcept;
    float getOutputLevelDb() const noexcept;

    /** Read-only views for tests and tools; the audio thread owns the state behind them. */
    const std::vector<std::shared_ptr<nam::DSP>>& getModels() const noexcept { return models; }
    const BoostModelEngine& getModelEngine() const noexcept { return modelEngine; }

    /** The scale picked with the editor's scale button: the scale from now on,
        saved with the state until a restore brings another. */
    void rememberChosenEditorScale (double scale);

    static inline const juce::Identifier stateType { "Dunmere" };
    static constexpr int modelSlotCount = 19;
    static constexpr double modelSampleRate = 48000.0;

private:
    void loadModelSet();
    void loadBoostModel (double gain, int slot);
    void pushScaleToEditor();
    void renderBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;

    std::vector<std::shared_ptr<nam::DSP>> models;
    BoostModelEngine modelEngine;

public:
    juce::AudioProcessorValueTreeState parameters;

    /** The editor's scale for an instance whose scale was never chosen nor restored. */
    static constexpr double defaultEditorScale = 0.75;

    std::atomic<double> editorScale { defaultEditorScale };
    FirstRunMarks firstRunMarks;

private:
    std::atomic<bool> editorScaleChosen { false };

    /** Keeps the scale and the "size" a save writes in step: a restore sets the scale, clears
        the choice and swaps the tree as one, a choice sets both as one, and a save reads all
        of them as one. Never taken on the audio thread. */
    std::mutex editorScaleLock;
    std::unique_ptr<Service::PresetManager> presetManager;

    std::atomic<float>* boostValue = nullptr;
    std::atomic<float>* inputGainValue = nullptr;
    std::atomic<float>* outputGainValue = nullptr;
    std::atomic<float>* engagedValue = nullptr;

    std::vector<double> monoIn;
    std::vector<double> wetOut;
    juce::AudioBuffer<float> dryBuffer;
    std::array<std::vector<float>, 2> dryDelayLines;
    int dryDelayLength = 0;
    int dryDelayWritePos = 0;

    juce::IIRFilter lowPeakFilter;
    juce::IIRFilter midPeakFilter;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> engageMixSmoother { 1.0f };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputLevelDb { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputLevelDb { 0.0f };
    std::atomic<float> inputLevelReading { 0.0f };
    std::atomic<float> outputLevelReading { 0.0f };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> startupRamp { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessor)
};
