#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class EqAudioProcessor;

/** The plug-in's window, drawn on a 980 x 980 design square at the processor's scale. */
class EqAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    EqAudioProcessorEditor (EqAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~EqAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Resizes the window to the design square at `scale`. */
    void updateEditorScale();

    static constexpr int designSize = 980;

    double scale = 1.0;
    juce::AudioProcessorValueTreeState& valueTreeState;
    EqAudioProcessor& audioProcessor;
    int baseWidth = designSize;
    int baseHeight = designSize;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAudioProcessorEditor)
};
