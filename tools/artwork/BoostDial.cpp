#include "BoostDial.h"

#include "ArtworkKit.h"
#include "DesignLayout.h"

using namespace ArtworkKit;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Radii on the design square. The skirt stays inside the value arc, which
    // the editor draws behind the knob picture.
    constexpr float skirtRadius = 176.0f;
    constexpr float fluteRadius = 151.0f;
    constexpr float faceRadius = 139.0f;
    constexpr float bezelInnerRadius = 178.0f;
    constexpr float bezelOuterRadius = 191.0f;

    juce::Path circle (juce::Point<float> centre, float radius)
    {
        juce::Path p;
        p.addEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
        return p;
    }

    juce::Path ring (juce::Point<float> centre, float inner, float outer)
    {
        juce::Path p;
        p.addPieSegment (juce::Rectangle<float> (outer * 2.0f, outer * 2.0f).withCentre (centre), 0.0f, 2.0f * pi, inner / outer);
        return p;
    }

    // A knurled grip: scallops between two radii, like the edge of a coin.
    juce::Path flutedOutline (juce::Point<float> centre, float innerRadius, float outerRadius, int flutes)
    {
        juce::Path p;
        constexpr int stepsPerFlute = 12;

        for (int i = 0; i <= flutes * stepsPerFlute; ++i)
        {
            const float a = 2.0f * pi * (float) i / (float) (flutes * stepsPerFlute);
            const float phase = (float) (i % stepsPerFlute) / (float) stepsPerFlute;
            const float r = innerRadius + (outerRadius - innerRadius) * std::sqrt (std::abs (std::sin (pi * phase)));
            const auto at = polar (centre, r, a);

            if (i == 0)
                p.startNewSubPath (at);
            else
                p.lineTo (at);
        }

        p.closeSubPath();
        return p;
    }
}

juce::Image drawBoostDial()
{
    juce::Image image (juce::Image::ARGB, 499, 500, true);
    juce::Graphics g (image);

    // The editor squeezes the picture into a 496 x 500 box; at 0.6 % the squeeze
    // does not show, so the dial is drawn round in the image's own pixels.
    const juce::Point<float> c { 249.5f, 250.0f };

    // Everything here turns with the knob, so the shading is kept symmetric
    // about the centre: a lit side would swing round with the value.

    // Skirt: a shallow cone of glossy black phenolic with a soft sheen band.
    {
        juce::ColourGradient cone (juce::Colour (0xff2a2d30), c.x, c.y, juce::Colour (0xff08090a), c.x + skirtRadius, c.y, true);
        cone.addColour (0.80, juce::Colour (0xff1a1c1e));
        cone.addColour (0.90, juce::Colour (0xff3a3e42));
        cone.addColour (0.96, juce::Colour (0xff16181a));
        g.setGradientFill (cone);
        g.fillPath (circle (c, skirtRadius));
    }
    addSpunRings (image, ring (c, fluteRadius, skirtRadius), c, 0.05f, 0.0f, 11);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawEllipse (juce::Rectangle<float> (skirtRadius * 2.0f - 2.0f, skirtRadius * 2.0f - 2.0f).withCentre (c), 1.0f);

    // Fluted grip: deep grooves between rounded ridges, lit from straight above
    // so that every flute looks alike.
    constexpr int flutes = 36;
    const auto grip = flutedOutline (c, fluteRadius - 6.0f, fluteRadius + 5.0f, flutes);
    fillWithShadow (g, grip, juce::Colours::black.withAlpha (0.9f), 12, {});
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff33373b), c.x, c.y, juce::Colour (0xff0e0f10), c.x + fluteRadius + 5.0f, c.y, true));
    g.fillPath (grip);

    for (int i = 0; i < flutes; ++i)
    {
        const float a = 2.0f * pi * ((float) i + 0.5f) / (float) flutes;
        juce::Path ridge;
        ridge.startNewSubPath (polar (c, faceRadius + 2.0f, a));
        ridge.lineTo (polar (c, fluteRadius + 3.5f, a));
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        g.strokePath (ridge, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.strokePath (ridge, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        juce::Path groove;
        const float b = 2.0f * pi * (float) i / (float) flutes;
        groove.startNewSubPath (polar (c, faceRadius + 2.0f, b));
        groove.lineTo (polar (c, fluteRadius - 4.0f, b));
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (groove, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Bright chamfer between the grip and the face.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9aa0a6), c.x, c.y, juce::Colour (0xff3c4045), c.x + faceRadius + 5.0f, c.y, true));
    g.fillPath (ring (c, faceRadius, faceRadius + 5.0f));
    addSpunRings (image, ring (c, faceRadius, faceRadius + 5.0f), c, 0.15f, 0.0f, 13);

    // Face: black anodised aluminium with lathe rings, slightly dished.
    {
        juce::ColourGradient dish (juce::Colour (0xff15171a), c.x, c.y, juce::Colour (0xff34383d), c.x + faceRadius, c.y, true);
        dish.addColour (0.55, juce::Colour (0xff1d2023));
        g.setGradientFill (dish);
        g.fillPath (circle (c, faceRadius));
    }
    addSpunRings (image, circle (c, faceRadius), c, 0.08f, 0.0f, 12);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (juce::Rectangle<float> (faceRadius * 2.0f, faceRadius * 2.0f).withCentre (c), 1.5f);

    // Pointer at 12 o'clock: a tapered cream inlay on the face and a painted
    // index across the skirt, so the setting reads from across the room.
    {
        juce::Path inlay;
        inlay.startNewSubPath (c.x - 1.8f, c.y - 88.0f);
        inlay.lineTo (c.x + 1.8f, c.y - 88.0f);
        inlay.lineTo (c.x + 4.5f, c.y - faceRadius + 7.0f);
        inlay.lineTo (c.x - 4.5f, c.y - faceRadius + 7.0f);
        inlay.closeSubPath();
        inlay = inlay.createPathWithRoundedCorners (1.5f);

        juce::Path index;
        index.addRoundedRectangle (c.x - 3.0f, c.y - skirtRadius + 3.0f, 6.0f, skirtRadius - fluteRadius - 8.0f, 2.5f);

        for (auto* p : { &inlay, &index })
        {
            fillWithShadow (g, *p, juce::Colours::black, 5, {});
            g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x, c.y - skirtRadius,
                                                     Palette::arc.darker (0.1f), c.x, c.y - 88.0f, false));
            g.fillPath (*p);
        }
    }

    return image;
}

juce::Image drawBoostPlate (bool infrared)
{
    juce::Image image (juce::Image::ARGB, 406, 409, true);
    juce::Graphics g (image);

    // Drawn concentric with the knob, which sits ten units above the plate's
    // own centre.
    const auto c = DesignLayout::boostCentre - DesignLayout::centreImage.getPosition();

    // The bezel's own shadow on the enclosure.
    fillWithShadow (g, circle (c, bezelOuterRadius), juce::Colours::black.withAlpha (0.75f), 10, { 0, 3 });

    // Turned steel bezel, lit from the upper left.
    g.setGradientFill (juce::ColourGradient (Palette::steelLight, c.x - bezelOuterRadius * 0.7f, c.y - bezelOuterRadius * 0.7f,
                                             Palette::steelDark, c.x + bezelOuterRadius * 0.7f, c.y + bezelOuterRadius * 0.7f, false));
    g.fillPath (ring (c, bezelInnerRadius - 4.0f, bezelOuterRadius));
    addSpunRings (image, ring (c, bezelInnerRadius - 4.0f, bezelOuterRadius), c, 0.12f, 0.22f, 21);

    // Bevels: bright outer lip at the top, dark at the bottom, reversed inside.
    const auto outerRim = juce::Rectangle<float> (bezelOuterRadius * 2.0f - 1.0f, bezelOuterRadius * 2.0f - 1.0f).withCentre (c);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.8f), c.x, c.y - bezelOuterRadius,
                                             juce::Colours::black.withAlpha (0.6f), c.x, c.y + bezelOuterRadius, false));
    g.drawEllipse (outerRim, 1.6f);
    const auto innerRim = juce::Rectangle<float> (bezelInnerRadius * 2.0f, bezelInnerRadius * 2.0f).withCentre (c);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.8f), c.x, c.y - bezelInnerRadius,
                                             juce::Colours::white.withAlpha (0.7f), c.x, c.y + bezelInnerRadius, false));
    g.drawEllipse (innerRim, 2.0f);

    // Recess the knob stands in.
    g.setColour (juce::Colour (0xff070808));
    g.fillPath (circle (c, bezelInnerRadius - 1.0f));

    if (infrared)
    {
        // The lit variant: a warm ring of light from under the knob.
        juce::ColourGradient light (juce::Colour (0xffffb347).withAlpha (0.0f), c.x, c.y,
                                    juce::Colour (0xffff9f2e).withAlpha (0.95f), c.x + bezelInnerRadius, c.y, true);
        light.addColour (0.86, juce::Colour (0xffff9f2e).withAlpha (0.0f));
        g.setGradientFill (light);
        g.fillPath (circle (c, bezelInnerRadius - 1.0f));
        g.setColour (juce::Colour (0xffffd9a0).withAlpha (0.9f));
        g.drawEllipse (innerRim.reduced (3.0f), 1.5f);
    }

    // The knob's shadow falls down and to the right across the recess.
    juce::Path knob = circle (c, skirtRadius);
    fillWithShadow (g, knob, juce::Colours::black.withAlpha (0.9f), 18, { 3, 9 });

    return image;
}
