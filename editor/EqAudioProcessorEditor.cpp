#include "EqAudioProcessorEditor.h"

#include "EmbeddedResources.h"
#include "EqAudioProcessor.h"

EqAudioProcessorEditor::EqAudioProcessorEditor (EqAudioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (processor),
      valueTreeState (state),
      audioProcessor (processor)
{
    scale = audioProcessor.editorScale.load();
    updateEditorScale();
}

EqAudioProcessorEditor::~EqAudioProcessorEditor() = default;

void EqAudioProcessorEditor::updateEditorScale()
{
    setSize (static_cast<int> (baseWidth * scale), static_cast<int> (baseHeight * scale));
}

void EqAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::white);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (juce::ImageCache::getFromMemory (background_png, background_png_size),
                 getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void EqAudioProcessorEditor::resized() {}
