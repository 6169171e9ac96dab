#include "CentralComponents.h"

#include "DesignSquare.h"
#include "EmbeddedResources.h"
#include "EqAudioProcessor.h"

#include <utility>

namespace
{
    const juce::Rectangle<float> boostKnobBounds { 242.0f, 254.0f, 496.0f, 500.0f };
    const juce::Rectangle<float> engageButtonBounds { 438.0f, 745.0f, 105.0f, 66.0f };
    const juce::Rectangle<float> titleLabelBounds { 392.0f, 455.0f, 196.0f, 64.0f };
    const juce::Rectangle<float> boostValueLabelBounds { 392.0f, 518.0f, 196.0f, 40.0f };
    const juce::Rectangle<float> inputKnobBounds { 316.0f, 97.0f, 55.0f, 55.0f };
    const juce::Rectangle<float> inputValueLabelBounds { 309.0f, 151.0f, 69.0f, 30.0f };
    const juce::Rectangle<float> outputKnobBounds { 614.0f, 97.0f, 55.0f, 55.0f };
    const juce::Rectangle<float> outputValueLabelBounds { 607.0f, 151.0f, 69.0f, 30.0f };

    // A small knob is hard to hit, so presses this close to it still reach it.
    constexpr int smallKnobGrabMargin = 10;
}

CentralComponents::CentralComponents (EqAudioProcessor& processor, juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state),
      audioProcessor (processor),
      boostKnob (buttonbigdial_png, buttonbigdial_png_size, &titleLabel, &boostValueLabel),
      inputKnob (rotarydial_png, rotarydial_png_size, &inputValueLabel, nullptr),
      outputKnob (rotarydial_png, rotarydial_png_size, &outputValueLabel, nullptr)
{
    sizeFactor = audioProcessor.editorScale.load();

    boostKnob.parameterId = "boost";
    inputKnob.parameterId = "input gain";
    outputKnob.parameterId = "output gain";

    inputKnob.thickArc = true;
    outputKnob.thickArc = true;

    boostKnob.onReset = [this] { disengageOnBoostReset(); };
    boostKnob.onUserChange = [this] (double oldValue, double newValue) { engageOnBoostIncrease (oldValue, newValue); };

    addAndMakeVisible (boostKnob);
    addAndMakeVisible (inputKnob);
    addAndMakeVisible (outputKnob);
    addAndMakeVisible (engageButton);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    boostAttachment = std::make_unique<SliderAttachment> (valueTreeState, "boost", boostKnob);
    inputGainAttachment = std::make_unique<SliderAttachment> (valueTreeState, "input gain", inputKnob);
    outputGainAttachment = std::make_unique<SliderAttachment> (valueTreeState, "output gain", outputKnob);

    // The attachments made the defaults the double-click values; a reset goes to 0 instead,
    // which turns the boost fully down and puts the gains back to 0 dB.
    for (auto* knob : { &boostKnob, &inputKnob, &outputKnob })
        knob->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);

    engagedAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (valueTreeState, "engaged", engageButton);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (boostValueLabel);
    addAndMakeVisible (inputValueLabel);
    addAndMakeVisible (outputValueLabel);

    inputValueLabel.setJustificationType (juce::Justification::centred);
    outputValueLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setJustificationType (juce::Justification::centredBottom);
    boostValueLabel.setJustificationType (juce::Justification::centred);

    titleLabel.setLookAndFeel (&dialTextLookAndFeel);
    boostValueLabel.setLookAndFeel (&dialTextLookAndFeel);

    boostKnob.valueChanged();
    inputKnob.valueChanged();
    outputKnob.valueChanged();
}

CentralComponents::~CentralComponents()
{
    titleLabel.setLookAndFeel (nullptr);
    boostValueLabel.setLookAndFeel (nullptr);

    engagedAttachment.reset();
    inputGainAttachment.reset();
    outputGainAttachment.reset();
    boostAttachment.reset();
}

void CentralComponents::engageOnBoostIncrease (double oldValue, double newValue)
{
    // Turning the boost up on a bypassed pedal means the player wants to hear it.
    if (! (newValue > oldValue))
        return;

    auto* engaged = valueTreeState.getParameter ("engaged");

    if (engaged == nullptr || engaged->getValue() > 0.5f)
        return;

    engaged->beginChangeGesture();
    engaged->setValueNotifyingHost (1.0f);
    engaged->endChangeGesture();
}

void CentralComponents::disengageOnBoostReset()
{
    // A reset turns the boost fully down, so an engaged pedal would only colour the sound.
    auto* engaged = valueTreeState.getParameter ("engaged");

    if (engaged == nullptr || ! (engaged->getValue() > 0.5f))
        return;

    engaged->beginChangeGesture();
    engaged->setValueNotifyingHost (0.0f);
    engaged->endChangeGesture();
}

void CentralComponents::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    forwardedKnob = nullptr;

    for (auto* knob : { &inputKnob, &outputKnob })
    {
        if (knob->getBounds().expanded (smallKnobGrabMargin).contains (position))
        {
            forwardedKnob = knob;
            knob->mouseDown (event.getEventRelativeTo (knob));
            return;
        }
    }
}

void CentralComponents::mouseDrag (const juce::MouseEvent& event)
{
    // The knob's press opened a gesture on its parameter; the drag and the release that
    // belong to it must reach the knob too, or the host would see the gesture left open.
    if (forwardedKnob != nullptr)
        forwardedKnob->mouseDrag (event.getEventRelativeTo (forwardedKnob));
}

void CentralComponents::mouseUp (const juce::MouseEvent& event)
{
    if (auto* knob = std::exchange (forwardedKnob, nullptr))
        knob->mouseUp (event.getEventRelativeTo (knob));
}

void CentralComponents::resized()
{
    const auto setDesignBounds = [this] (juce::Component& component, juce::Rectangle<float> designRect)
    {
        component.setBounds (DesignSquare::scaleDesignRect (designRect, getWidth(), getHeight()));
    };

    setDesignBounds (boostKnob, boostKnobBounds);
    setDesignBounds (engageButton, engageButtonBounds);
    setDesignBounds (titleLabel, titleLabelBounds);
    setDesignBounds (boostValueLabel, boostValueLabelBounds);

    // The plate's texts follow the panel's own width, so they stay on their printed marks
    // whatever size the panel is given.
    const float s = static_cast<float> (getWidth()) / DesignSquare::designSize;

    const auto styleDialLabel = [s] (juce::Label& label, float pointSize, float horizontalScale, float baselineY)
    {
        label.setFont (juce::Font (juce::FontOptions ("Impact", "Regular", 10.0f)
                                       .withPointHeight (pointSize * s)
                                       .withHorizontalScale (horizontalScale)));
        label.getProperties().set ("baseline", static_cast<double> (baselineY * s - static_cast<float> (label.getY())));
        label.getProperties().set ("shadowDistance", static_cast<double> (4.0f * s));
        label.repaint();
    };

    styleDialLabel (titleLabel, 47.3f, 0.9f, 507.2f);
    styleDialLabel (boostValueLabel, 29.2f, 0.94f, 546.6f);

    // Same metrics as the default label font, only sized to the editor's scale.
    const juce::Font smallValueFont (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(),
                                                        static_cast<float> (15.0 * sizeFactor),
                                                        juce::Font::plain)
                                         .withMetricsKind (juce::TypefaceMetricsKind::legacy));

    setDesignBounds (inputKnob, inputKnobBounds);
    setDesignBounds (inputValueLabel, inputValueLabelBounds);
    inputValueLabel.setFont (smallValueFont);

    setDesignBounds (outputKnob, outputKnobBounds);
    setDesignBounds (outputValueLabel, outputValueLabelBounds);
    outputValueLabel.setFont (smallValueFont);

    // The value texts touch their knobs and must not cover them.
    inputValueLabel.toBack();
    outputValueLabel.toBack();
}
