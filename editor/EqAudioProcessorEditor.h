/*
 * Declares the plug-in window, which is also a timer and a button listener. It holds the central
 * panel, input and output level meters with clip lights and labels, and the resize and settings
 * image buttons, all laid out on a square design area sized by `scale`.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CentralComponents.h"
#include "ClipIndicator.h"
#include "CustomLookAndFeel1.h"
#include "HorizontalMeter.h"
#include "HoverImageButton.h"

/* A forward declaration is enough because the editor holds the processor only by reference. */
class EqAudioProcessor;

/** The plug-in's window, drawn on a 980 x 980 design square at the processor's scale. */
class EqAudioProcessorEditor : public juce::AudioProcessorEditor,
                               public juce::Timer,
                               public juce::Button::Listener
{
public:
    EqAudioProcessorEditor (EqAudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& state);
    ~EqAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    /** Applies `scale` to the central panel and the window size. */
    void updateEditorScale();

    /* A distinct type that reuses HoverImageButton's constructor unchanged. */
    class ResizeButton final : public HoverImageButton
    {
    public:
        using HoverImageButton::HoverImageButton;
    };

    class SettingsButton final : public HoverImageButton
    {
    public:
        using HoverImageButton::HoverImageButton;
    };

    static constexpr int designSize = 980;

    CentralComponents centralComponents;
    double scale = 1.0;
    /* Members are destroyed in reverse order, so this look-and-feel outlives every member declared
       after it. */
    CustomLookAndFeel1 settingsLookAndFeel;
    EqAudioProcessor& audioProcessor;
    Gui::HorizontalMeter inputMeter;
    Gui::HorizontalMeter outputMeter;
    Gui::clipIndicator inputClip;
    Gui::clipIndicator outputClip;
    juce::Label inputMeterLabel;
    juce::Label outputMeterLabel;
    ResizeButton resizeButton;
    SettingsButton settingsButton;
    int baseWidth = designSize;
    int baseHeight = designSize;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessorEditor)
};
