/*
 * Implements the processor's parameter layout, its construction and teardown, the host-facing
 * fixed answers and the bus rule. The constructor fills the state tree before the preset manager
 * binds to it, caches each parameter's atomic value, and loads the model set into the engine. Only
 * after that does it listen for "boost" changes, which then reach the engine as model requests.
 */
#include "EqAudioProcessor.h"

#include "EqAudioProcessorEditor.h"
#include "StandaloneSupport.h"
#include "StateProperties.h"

#include <nam/DSP.h>

EqAudioProcessor::EqAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createParameterLayout())
{
    // The preset manager created below binds its preset name to this property, so the property is
    // set before that manager exists.
    parameters.state.setProperty (Service::PresetManager::presetNameProperty, "Default", nullptr);
    parameters.state.setProperty (StateProperties::version, "1.0.0", nullptr);

    presetManager = std::make_unique<Service::PresetManager> (parameters);

    // These atomics are read on the audio thread without locking. The "boost" pointer must be in
    // place before the first model selection below, which reads it.
    boostValue = parameters.getRawParameterValue ("boost");
    inputGainValue = parameters.getRawParameterValue ("input gain");
    outputGainValue = parameters.getRawParameterValue ("output gain");
    engagedValue = parameters.getRawParameterValue ("engaged");

    loadModelSet();
    modelEngine.setModels (models, modelSampleRate);
    // Boost runs from 0 to 100 and the engine takes a fraction: the default 50 selects 0.5.
    modelEngine.selectModel (boostValue->load() * 0.01f);

    // The listener is added only once the engine holds the models and a first selection.
    parameters.addParameterListener ("boost", this);
}

EqAudioProcessor::~EqAudioProcessor()
{
    // Drops any scale push that a restore queued, so that none runs while the processor is torn
    // down.
    cancelPendingUpdate();
    parameters.removeParameterListener ("boost", this);
}

juce::AudioProcessorValueTreeState::ParameterLayout EqAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The IDs are the keys that the cached atomics, the listener and the saved state use. Renaming
    // one breaks each of those.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "boost", 0 }, "Boost",
                                                             juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                             50.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "input gain", 0 }, "Input Level",
                                                             juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f, 1.0f),
                                                             0.0f),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "output gain", 0 }, "Output Level",
                                                             juce::NormalisableRange<float> (-20.0f, 20.0f, 0.1f, 1.0f),
                                                             0.0f),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "engaged", 0 }, "Engage", true));

    return layout;
}

const juce::String EqAudioProcessor::getName() const { return "Kelvaro"; }

double EqAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool EqAudioProcessor::acceptsMidi() const { return false; }
bool EqAudioProcessor::producesMidi() const { return false; }
bool EqAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* EqAudioProcessor::createEditor()
{
    StandaloneSupport::applyTitleBarStep (*this);
    return new EqAudioProcessorEditor (*this, parameters);
}
bool EqAudioProcessor::hasEditor() const { return true; }

// There is a single fixed program; presets go through the preset manager instead.
int EqAudioProcessor::getNumPrograms() { return 1; }
int EqAudioProcessor::getCurrentProgram() { return 0; }
void EqAudioProcessor::setCurrentProgram (int) {}
const juce::String EqAudioProcessor::getProgramName (int) { return {}; }
void EqAudioProcessor::changeProgramName (int, const juce::String&) {}

bool EqAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (out != mono && out != stereo)
        return false;

    if (in != mono && in != stereo)
        return false;

    // Mono or stereo on each side is accepted, except stereo in with mono out. For example, mono
    // in with stereo out passes, while a 5.1 bus on either side is refused above.
    return ! (in == stereo && out == mono);
}

void EqAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "boost")
        modelEngine.requestModel (newValue * 0.01f);
}
