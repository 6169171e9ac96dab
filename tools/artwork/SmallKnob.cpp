/*
 * Paints the two images for the input and output knobs: a dial that the editor turns, and the
 * fixed steel collar it sits in. The dial's side and face use gradients centred on the knob. Only
 * the pointer changes with rotation, so the shading reads the same at any angle. The collar uses
 * linear gradients lit from above, with the well's edge shaded the opposite way. The collar's
 * centre is one pixel right and down of the dial's (28.5 against 27.5), so the two circles line up
 * when the dial is placed one unit in.
 */
#include "SmallKnob.h"

#include "ArtworkKit.h"

using namespace ArtworkKit;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // A box of side 2·radius centred on the point, for drawing circles by radius.
    juce::Rectangle<float> square (juce::Point<float> centre, float radius)
    {
        return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    }
}

juce::Image drawSmallKnobDial()
{
    juce::Image image (juce::Image::ARGB, 55, 55, true);
    juce::Graphics g (image);
    const juce::Point<float> c { 27.5f, 27.5f };

    // The thick value arc starts at radius 20; the knob stays inside it.
    constexpr float bodyRadius = 18.5f, faceRadius = 13.5f;

    juce::Path body;
    body.addEllipse (square (c, bodyRadius));
    // A 3 px shadow with no offset rings the knob evenly.
    fillWithShadow (g, body, juce::Colours::black.withAlpha (0.9f), 3, {});

    // Knurled side: fine ridges, shaded the same all round since it turns.
    g.setGradientFill (juce::ColourGradient (Palette::bakeliteLight, c.x, c.y, Palette::bakelite, c.x + bodyRadius, c.y, true));
    g.fillPath (body);
    // 24 ridges 15° apart, running from 1.5 px outside the face to 0.6 px inside the body edge,
    // i.e. radius 15 to 17.9.
    for (int i = 0; i < 24; ++i)
    {
        const float a = 2.0f * pi * (float) i / 24.0f;
        juce::Path ridge;
        ridge.startNewSubPath (polar (c, faceRadius + 1.5f, a));
        ridge.lineTo (polar (c, bodyRadius - 0.6f, a));
        g.setColour (juce::Colours::white.withAlpha (0.13f));
        g.strokePath (ridge, juce::PathStrokeType (0.9f));
    }

    // Face: satin aluminium cap, lathe-turned.
    juce::Path face;
    face.addEllipse (square (c, faceRadius));
    // Radial gradient centred on c, bright in the middle and dark at the rim.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d6268), c.x, c.y, juce::Colour (0xff2a2d31), c.x + faceRadius, c.y, true));
    g.fillPath (face);
    addSpunRings (image, face, c, 0.10f, 0.0f, 31);
    // A dark edge on the face, then a faint light ring 1.2 px further out.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (square (c, faceRadius), 0.9f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (square (c, faceRadius + 1.2f), 0.6f);

    // Pointer line from near the centre out across the grip.
    juce::Path pointer;
    // Centred on c.x and 2.6 wide, running from y 10 (1 px inside the body's top at 9) to y 22.5,
    // which stops 5 px short of the centre.
    pointer.addRoundedRectangle (c.x - 1.3f, c.y - bodyRadius + 1.0f, 2.6f, bodyRadius - 6.0f, 1.3f);
    fillWithShadow (g, pointer, juce::Colours::black, 2, {});
    g.setColour (Palette::arc);
    g.fillPath (pointer);

    return image;
}

juce::Image drawSmallKnobBase()
{
    juce::Image image (juce::Image::ARGB, 57, 58, true);
    juce::Graphics g (image);

    // Concentric with the knob, whose box is one unit in from the base's.
    const juce::Point<float> c { 28.5f, 28.5f };
    constexpr float outerRadius = 27.0f, innerRadius = 20.5f;

    juce::Path collar;
    // A ring between radii 20.5 and 27, given as a pie segment with inner proportion 20.5/27 ≈
    // 0.76. The dial body's radius of 18.5 leaves a 2 px gap to the well.
    collar.addPieSegment (square (c, outerRadius), 0.0f, 2.0f * pi, innerRadius / outerRadius);
    fillWithShadow (g, collar, juce::Colours::black.withAlpha (0.8f), 4, { 0, 1 });

    g.setGradientFill (juce::ColourGradient (Palette::steelLight, c.x - 18.0f, c.y - 18.0f, Palette::steelDark, c.x + 18.0f, c.y + 18.0f, false));
    g.fillPath (collar);
    addSpunRings (image, collar, c, 0.10f, 0.20f, 41);

    // The rim is light at the top and dark at the bottom. The well's edge is shaded the other way
    // round, so the well reads as sunk.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.85f), c.x, c.y - outerRadius,
                                             juce::Colours::black.withAlpha (0.6f), c.x, c.y + outerRadius, false));
    g.drawEllipse (square (c, outerRadius - 0.5f), 1.0f);

    // The well under the knob, and the knob's shadow in it.
    g.setColour (juce::Colour (0xff060707));
    g.fillEllipse (square (c, innerRadius));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.9f), c.x, c.y - innerRadius,
                                             juce::Colours::white.withAlpha (0.55f), c.x, c.y + innerRadius, false));
    g.drawEllipse (square (c, innerRadius), 1.2f);

    return image;
}
