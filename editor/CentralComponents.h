#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "CustomRotarySlider.h"
#include "DialTextLookAndFeel.h"
#include "EngageButton.h"

class EqAudioProcessor;

/** The panel that carries the pedal's controls: the boost knob with its caption and
    value text, the input and output gain knobs with their value texts, and the engage
    footswitch, all bound to their parameters and laid out on the design square. */
class CentralComponents final : public juce::Component
{
public:
    CentralComponents (EqAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~CentralComponents() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;

private:
    juce::Label titleLabel;
    juce::Label boostValueLabel;
    juce::Label inputValueLabel;
    juce::Label outputValueLabel;

public:
    /** The editor's scale; the small value texts are sized by it. Written before each resize. */
    double sizeFactor = 1.0;

private:
    void engageOnBoostIncrease (double oldValue, double newValue);
    void disengageOnBoostReset();

    juce::AudioProcessorValueTreeState& valueTreeState;
    EqAudioProcessor& audioProcessor;

    DialTextLookAndFeel dialTextLookAndFeel;
    EngageButton engageButton;
    CustomRotarySlider boostKnob;
    CustomRotarySlider inputKnob;
    CustomRotarySlider outputKnob;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> boostAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> outputGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> engagedAttachment;

    /** The small knob that took a press near its edge; it gets the rest of that drag. */
    CustomRotarySlider* forwardedKnob = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentralComponents)
};
