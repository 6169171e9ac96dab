#include "DialTextLookAndFeel.h"

const juce::Colour DialTextLookAndFeel::textShadowColour { 0xba000000 };

DialTextLookAndFeel::DialTextLookAndFeel() = default;

DialTextLookAndFeel::~DialTextLookAndFeel() = default;

void DialTextLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While typing, the editor needs the ordinary label drawing; an empty text has no outline to fill.
    if (label.isBeingEdited() || label.getText().isEmpty())
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    const auto& properties = label.getProperties();
    const auto baseline = static_cast<float> (static_cast<double> (properties.getWithDefault ("baseline", 0.8 * label.getHeight())));
    const auto shadow = static_cast<float> (static_cast<double> (properties.getWithDefault ("shadowDistance", 0.0)));

    // Placed by its baseline rather than by justification, so that the caption and the value
    // line up with the plate's printed marks whatever the font's ascent.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (label.getFont(), label.getText(), 0.0f, baseline);

    const auto box = glyphs.getBoundingBox (0, -1, true);
    glyphs.moveRangeOfGlyphs (0, -1, (static_cast<float> (label.getWidth()) - box.getWidth()) * 0.5f - box.getX(), 0.0f);

    juce::Path outline;
    glyphs.createPath (outline);

    if (shadow > 0.0f)
    {
        g.setColour (textShadowColour);
        g.fillPath (outline, juce::AffineTransform::translation (0.0f, shadow));
    }

    g.setColour (label.findColour (juce::Label::textColourId));
    g.fillPath (outline);
}
