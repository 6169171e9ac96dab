#include "CustomRotarySlider.h"

#include "DesignSquare.h"

#include <cmath>

const juce::Colour CustomRotarySlider::arcColour { 0xfffbf3e3 };

CustomRotarySlider::CustomRotarySlider (const void* imageData, int imageSize,
                                        juce::Label* primary, juce::Label* secondary)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // Decoded once, straight from the embedded bytes: the picture is only ever turned, never swapped.
    if (imageData != nullptr && imageSize > 0)
        knobImage = juce::ImageFileFormat::loadFrom (imageData, static_cast<size_t> (imageSize));

    primaryLabel = primary;
    secondaryLabel = secondary;
    startAngle = -0.75 * juce::MathConstants<double>::pi;
    endAngle = 0.75 * juce::MathConstants<double>::pi;
}

CustomRotarySlider::~CustomRotarySlider() = default;

bool CustomRotarySlider::isExactlyAlt (const juce::MouseEvent& event)
{
    return event.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier);
}

void CustomRotarySlider::mouseDown (const juce::MouseEvent& event)
{
    const bool resets = isEnabled() && isDoubleClickReturnEnabled() && isExactlyAlt (event);

    // With Alt as the slider's single-click modifier the base resets the value at once.
    juce::Slider::mouseDown (event);

    if (resets && onReset)
        onReset();
}

void CustomRotarySlider::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;

    juce::Slider::mouseDrag (event);

    // A long turn should not stop at the screen's edge; with Alt held the press was a reset,
    // not a turn, so the pointer stays where it is.
    if (isEnabled() && ! isExactlyAlt (event))
        event.source.enableUnboundedMouseMovement (true, false);
}

void CustomRotarySlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;

    juce::Slider::mouseDoubleClick (event);

    if (isEnabled() && isDoubleClickReturnEnabled() && onReset)
        onReset();
}

void CustomRotarySlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A wheel step is the user's hand even though no button is down.
    const juce::ScopedValueSetter<bool> wheelScope (wheelInProgress, true);
    juce::Slider::mouseWheelMove (event, wheel);
}

void CustomRotarySlider::valueChanged()
{
    const double value = getValue();

    if ((isMouseButtonDown() || wheelInProgress) && onUserChange)
        onUserChange (lastValue, value);

    lastValue = value;

    if (parameterId == "boost")
    {
        if (primaryLabel != nullptr)
            primaryLabel->setText ("BOOST", juce::dontSendNotification);

        if (secondaryLabel != nullptr)
            secondaryLabel->setText (value < 0.05 ? juce::String ("OFF")
                                                  : juce::String (juce::jmax (1, juce::roundToInt (value))) + "%",
                                     juce::dontSendNotification);
    }
    else if (primaryLabel != nullptr)
    {
        primaryLabel->setText (juce::String (value, 1) + " dB", juce::dontSendNotification);
    }
}

void CustomRotarySlider::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const float cx = 0.5f * w;
    const float cy = 0.5f * h;

    // The sweep is linear in the value: the picture's scale is printed evenly, whatever the range's skew.
    const double span = getMaximum() - getMinimum();
    const double sweep = span > 0.0 ? (getValue() - getMinimum()) / span * (endAngle - startAngle) : 0.0;

    if (static_cast<float> (sweep) > 0.0001f)
        paintGlowAndArc (g, static_cast<float> (sweep));

    if (knobImage.isValid())
    {
        const float sx = w / static_cast<float> (knobImage.getWidth());
        const float sy = h / static_cast<float> (knobImage.getHeight());
        g.drawImageTransformed (knobImage,
                                juce::AffineTransform::scale (sx, sy)
                                    .rotated (static_cast<float> (startAngle + sweep), cx, cy));
    }
}

void CustomRotarySlider::paintGlowAndArc (juce::Graphics& g, float sweep) const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const float arcProportion = thickArc ? 0.9f : 0.96f;

    // The arc sits on a circle sized by the width alone, so it stays round on a slightly tall knob.
    const float margin = 0.093f * w;
    const float boxWidth = juce::jmax (0.0f, w - 2.0f * margin);
    const float boxHeight = juce::jmax (0.0f, h - 2.0f * margin);
    const float radius = boxWidth / 2.0f;

    // The glow reaches four and a half arc thicknesses beyond the arc, in rings about 1.2 px apart,
    // with enough rings to look smooth on a small knob and few enough to stay cheap on the big one.
    const float depth = (1.0f - arcProportion) * radius * 4.5f;
    const int rings = juce::jlimit (5, 18, juce::roundToInt (depth / 1.2f));
    const float step = depth / static_cast<float> (rings);
    const float taper = juce::jmin (0.45f * sweep, 0.14f);
    const auto a0 = static_cast<float> (startAngle);
    const float a1 = a0 + sweep;

    const auto fillSegment = [&g] (juce::Rectangle<float> area, float from, float to, float inner, juce::Colour colour)
    {
        juce::Path segment;
        segment.addPieSegment (area.getX(), area.getY(), area.getWidth(), area.getHeight(), from, to, inner);
        g.setColour (colour);
        g.fillPath (segment);
    };

    for (int k = 1; k <= rings; ++k)
    {
        const float grow = static_cast<float> (k) * step;
        const juce::Rectangle<float> ringBox (margin - grow, margin - grow,
                                              juce::jmax (0.0f, boxWidth + 2.0f * grow),
                                              juce::jmax (0.0f, boxHeight + 2.0f * grow));
        const float inner = (static_cast<float> (k - 1) * step + radius) / (grow + radius);
        const float alpha = 0.6f * std::pow (1.0f - static_cast<float> (k) / static_cast<float> (rings), 1.5f);

        if (a0 + taper < a1 - taper && alpha > 0.001f)
            fillSegment (ringBox, a0 + taper, a1 - taper, inner, glowColour.withAlpha (alpha));

        // Both ends fade in over the taper in four steps, faintest at the very end.
        for (int i = 0; i < 4; ++i)
        {
            const float p = static_cast<float> (i) * taper / 4.0f;
            const float pNext = static_cast<float> (i + 1) * taper / 4.0f;
            const float endAlpha = (static_cast<float> (i) + 0.5f) * 0.25f * alpha;

            if (a0 + p < a0 + pNext && endAlpha > 0.001f)
                fillSegment (ringBox, a0 + p, a0 + pNext, inner, glowColour.withAlpha (endAlpha));

            if (a1 - pNext < a1 - p && endAlpha > 0.001f)
                fillSegment (ringBox, a1 - pNext, a1 - p, inner, glowColour.withAlpha (endAlpha));
        }
    }

    fillSegment ({ margin, margin, boxWidth, boxHeight }, a0, a1, arcProportion, arcColour);
}
