#include "EqAudioProcessorEditor.h"

#include "DesignSquare.h"
#include "EmbeddedResources.h"
#include "EqAudioProcessor.h"
#include "StandaloneSupport.h"

namespace
{
    const juce::Rectangle<float> inputMeterBounds { 300.5f, 114.0f, 4.0f, 34.5f };
    const juce::Rectangle<float> inputClipBounds { 300.5f, 103.0f, 4.0f, 5.0f };
    const juce::Rectangle<float> outputMeterBounds { 677.5f, 114.0f, 4.0f, 34.5f };
    const juce::Rectangle<float> outputClipBounds { 677.5f, 103.0f, 4.0f, 5.0f };
    const juce::Rectangle<float> resizeButtonBounds { 914.0f, 921.5f, 56.0f, 55.0f };
    const juce::Rectangle<float> settingsButtonBounds { 13.5f, 921.5f, 56.0f, 55.0f };
    const juce::Rectangle<float> centreImageBounds { 287.0f, 309.5f, 406.0f, 409.0f };
    const juce::Rectangle<float> inputKnobBaseBounds { 315.0f, 96.0f, 57.0f, 58.0f };
    const juce::Rectangle<float> outputKnobBaseBounds { 613.0f, 96.0f, 57.0f, 58.0f };
}

EqAudioProcessorEditor::EqAudioProcessorEditor (EqAudioProcessor& processorToEdit, juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor (processorToEdit),
      centralComponents (processorToEdit, state),
      audioProcessor (processorToEdit),
      resizeButton ("ResizeButton", processorToEdit.editorScale.load(), resize_png, resize_png_size,
                    resizehover_png, resizehover_png_size),
      settingsButton ("SettingsButton", processorToEdit.editorScale.load(), settingsgear_png, settingsgear_png_size,
                      settingsgearhover_png, settingsgearhover_png_size)
{
    scale = audioProcessor.editorScale.load();

    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        addAndMakeVisible (settingsButton);
        settingsButton.addListener (this);
    }

    startTimer (10);

    addAndMakeVisible (inputMeter);
    inputMeterLabel.attachToComponent (&inputMeter, true);
    addAndMakeVisible (outputMeter);
    outputMeterLabel.attachToComponent (&outputMeter, true);

    addAndMakeVisible (inputClip);
    addAndMakeVisible (outputClip);
    addAndMakeVisible (centralComponents);

    resizeButton.addListener (this);
    addAndMakeVisible (resizeButton);

    StandaloneSupport::runFirstRunStep (audioProcessor.firstRunMarks);

    setSize (static_cast<int> (baseWidth * scale), static_cast<int> (baseHeight * scale));
}

EqAudioProcessorEditor::~EqAudioProcessorEditor()
{
    stopTimer();
    settingsButton.removeListener (this);
    resizeButton.removeListener (this);
}

void EqAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::white);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto drawDesignImage = [&] (const char* data, int size, juce::Rectangle<float> designRect)
    {
        g.drawImage (juce::ImageCache::getFromMemory (data, size),
                     DesignSquare::scaleDesignRect (designRect, width, height).toFloat(),
                     juce::RectanglePlacement::stretchToFit);
    };

    g.drawImage (juce::ImageCache::getFromMemory (background_png, background_png_size),
                 juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                 juce::RectanglePlacement::stretchToFit);

    drawDesignImage (buttonbig_png, buttonbig_png_size, centreImageBounds);

    // A soft glow under each small knob; the knob's base then covers its middle.
    const int haloRadius = juce::roundToInt ((float) width * 12.0f / DesignSquare::designSize);
    for (const auto& base : { inputKnobBaseBounds, outputKnobBaseBounds })
    {
        const juce::Graphics::ScopedSaveState haloState (g);
        juce::Path halo;
        halo.addEllipse (DesignSquare::scaleDesignRect (base.reduced (5.0f), width, height).toFloat());
        juce::DropShadow (glowColour.withAlpha (0.6f), haloRadius, {}).drawForPath (g, halo);
    }

    drawDesignImage (rotary_png, rotary_png_size, inputKnobBaseBounds);
    drawDesignImage (rotary_png, rotary_png_size, outputKnobBaseBounds);
}

void EqAudioProcessorEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    centralComponents.setBounds (0, 0, width, height);
    inputMeter.setBounds (DesignSquare::scaleDesignRect (inputMeterBounds, width, height));
    inputClip.setBounds (DesignSquare::scaleDesignRect (inputClipBounds, width, height));
    outputMeter.setBounds (DesignSquare::scaleDesignRect (outputMeterBounds, width, height));
    outputClip.setBounds (DesignSquare::scaleDesignRect (outputClipBounds, width, height));
    // Placed against the editor's own size, not the button's parent: outside a standalone
    // application the settings button has no parent, and asking for one's size would ask the
    // desktop, which a host without a display does not have.
    resizeButton.setBounds (DesignSquare::proportionalDesignRect (resizeButtonBounds, width, height));
    settingsButton.setBounds (DesignSquare::proportionalDesignRect (settingsButtonBounds, width, height));
    centralComponents.toBack();
}

void EqAudioProcessorEditor::timerCallback()
{
    const float in = audioProcessor.getInputLevelDb();
    const float out = audioProcessor.getOutputLevelDb();

    inputMeter.level = in;
    inputClip.setClip (in);
    outputMeter.level = out;
    outputClip.setClip (out);

    inputMeter.repaint();
    inputClip.repaint();
    outputMeter.repaint();
    outputClip.repaint();
}

void EqAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &settingsButton)
    {
        StandaloneSupport::openSettingsDialog (settingsLookAndFeel);
        return;
    }

    if (button != &resizeButton)
        return;

    // 1.0 -> 0.75 -> 0.5 -> 1.0; anything else lands on the next scale down the cycle.
    if (scale > 0.875)
        scale = 0.75;
    else if (scale > 0.625)
        scale = 0.5;
    else
        scale = 1.0;

    // Into the processor, not the live state tree: the host may be saving or
    // restoring that tree on another thread right now.
    audioProcessor.rememberChosenEditorScale (scale);
    updateEditorScale();
}

// The processor's scale is set by whoever decided it (the scale button, a
// restore) before this runs: written from here, a scale that a restore on the
// host's thread had just replaced would be put back.
void EqAudioProcessorEditor::updateEditorScale()
{
    centralComponents.sizeFactor = scale;
    setSize (static_cast<int> (baseWidth * scale), static_cast<int> (baseHeight * scale));
    resized();
    repaint();
}
