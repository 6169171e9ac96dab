/*
 * Paints the footswitch and the gain button, each lit or unlit by a flag. The footswitch is built
 * from the back in four layers: an optional light spill, the halo ring, a hex nut, and a steel
 * dome drawn by drawSteelDome. The gain button is a brushed plate with a lamp window and a
 * pressed-in label, at whatever size its caller asks for. Both pass the image with its Graphics to
 * the ArtworkKit texture helpers and pick a different seed per state.
 */
#include "Switches.h"

#include "ArtworkKit.h"

using namespace ArtworkKit;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    juce::Rectangle<float> square (juce::Point<float> centre, float radius)
    {
        return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    }

    juce::Path hexagon (juce::Point<float> centre, float radius)
    {
        juce::Path p;
        // Six vertices starting at π/6 (30° clockwise from 12 o'clock), so the flats face top and
        // bottom. The nut-edge loop below hits these same vertices.
        p.addPolygon (centre, 6, radius, pi / 6.0f);
        return p;
    }

    void drawSteelDome (juce::Graphics& g, juce::Image& image, juce::Point<float> c, float radius, int seed)
    {
        juce::Path cap;
        cap.addEllipse (square (c, radius));
        fillWithShadow (g, cap, juce::Colours::black.withAlpha (0.9f), 5, { 1, 2 });

        // The highlight centre is offset up-left by 0.35 and 0.4 of the radius. The radial
        // gradient ends at (c.x + radius, c.y + radius), about 1.95 radii away, with plain steel
        // at 45% of that.
        juce::ColourGradient dome (juce::Colours::white, c.x - radius * 0.35f, c.y - radius * 0.4f,
                                   Palette::steelDark, c.x + radius, c.y + radius, true);
        dome.addColour (0.45, Palette::steel);
        g.setGradientFill (dome);
        g.fillPath (cap);
        addSpunRings (image, cap, c, 0.08f, 0.12f, seed);

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (square (c, radius - 0.5f), 1.0f);
    }
}

juce::Image drawFootswitch (bool lit)
{
    juce::Image image (juce::Image::ARGB, 105, 66, true);
    juce::Graphics g (image);
    const juce::Point<float> c { 52.5f, 33.0f };

    // Halo ring from 26.5 to 31, nut radius 24, dome radius 15.5, all round c.
    constexpr float haloOuter = 31.0f, haloInner = 26.5f, nutRadius = 24.0f, capRadius = 15.5f;

    juce::Path halo;
    halo.addPieSegment (square (c, haloOuter), 0.0f, 2.0f * pi, haloInner / haloOuter);

    if (lit)
    {
        // Light spilling onto the paint around the ring; it fades out before the
        // picture's edges so that no border shows on the enclosure.
        juce::ColourGradient spill (Palette::glow.withAlpha (0.45f), c.x, c.y, Palette::glow.withAlpha (0.0f), c.x + 33.0f, c.y, true);
        spill.addColour (0.8, Palette::glow.withAlpha (0.12f));
        // The saved state restores the transform at the end of the block, so later layers are not
        // stretched.
        juce::Graphics::ScopedSaveState stretched (g);
        // Scaling by 1.55 across, about c, turns the 33 px glow into an ellipse 51.15 px half-wide
        // and 33 px half-tall. The image is 52.5 by 33 half-size, and alpha reaches 0 at the
        // ellipse's rim.
        g.addTransform (juce::AffineTransform::scale (1.55f, 1.0f, c.x, c.y));
        g.setGradientFill (spill);
        g.fillEllipse (square (c, 33.0f));
    }

    // Smoked light guide ring.
    juce::Path haloBody;
    haloBody.addEllipse (square (c, haloOuter));
    fillWithShadow (g, haloBody, juce::Colours::black.withAlpha (0.8f), 4, { 0, 2 });

    if (lit)
    {
        // The stop at 26.5/31 ≈ 0.855 places the pale warm colour at the ring's inner edge,
        // grading to glow at its outer edge.
        juce::ColourGradient light (juce::Colours::white, c.x, c.y, Palette::glow, c.x + haloOuter, c.y, true);
        light.addColour (haloInner / haloOuter, juce::Colour (0xfffffbd0));
        g.setGradientFill (light);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3a2a), c.x, c.y - haloOuter, juce::Colour (0xff121210), c.x, c.y + haloOuter, false));
    }
    g.fillPath (halo);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (square (c, haloOuter - 0.5f), 1.0f);
    // The inner highlight line is much stronger when lit.
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.9f : 0.25f));
    g.drawEllipse (square (c, haloOuter - 2.5f), 0.7f);

    // Hex nut holding the switch.
    const auto nut = hexagon (c, nutRadius);
    fillWithShadow (g, nut, juce::Colours::black.withAlpha (0.9f), 3, { 0, 1 });
    g.setGradientFill (juce::ColourGradient (Palette::steelLight, c.x - nutRadius, c.y - nutRadius,
                                             Palette::steelDark.darker (0.3f), c.x + nutRadius, c.y + nutRadius, false));
    g.fillPath (nut);
    addBrushing (image, nut, 0.10f, lit ? 51 : 52);
    for (int i = 0; i < 6; ++i)
    {
        // Angles 30° + i·60° land on each vertex. i = 0 and i = 5 are the two upper vertices (30°
        // and 330°) and get white lines; the other four get dark ones.
        const float a = pi / 6.0f + (float) i * pi / 3.0f;
        juce::Path edge;
        edge.startNewSubPath (c);
        edge.lineTo (polar (c, nutRadius, a));
        g.setColour ((i == 5 || i == 0) ? juce::Colours::white.withAlpha (0.35f) : juce::Colours::black.withAlpha (0.25f));
        g.strokePath (edge, juce::PathStrokeType (0.7f));
    }
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (nut, juce::PathStrokeType (0.8f));

    drawSteelDome (g, image, c, capRadius, lit ? 53 : 54);
    return image;
}

juce::Image drawGainButton (bool lit, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // A 5 px margin on each side for the shadow. The lamp and label are placed from this area.
    const auto area = image.getBounds().toFloat().reduced (5.0f);

    juce::Path plate;
    plate.addRoundedRectangle (area, 9.0f);
    fillWithShadow (g, plate, juce::Colours::black.withAlpha (0.8f), 5, { 0, 2 });

    g.setGradientFill (juce::ColourGradient (Palette::steelLight, area.getX(), area.getY(), Palette::steelDark, area.getRight(), area.getBottom(), false));
    g.fillPath (plate);
    addBrushing (image, plate, 0.12f, lit ? 61 : 62);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (plate, juce::PathStrokeType (1.0f));

    // Lamp window on the left.
    const juce::Point<float> lamp { area.getX() + 17.0f, area.getCentreY() };
    juce::Path window;
    window.addEllipse (square (lamp, 8.0f));
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillPath (window);

    if (lit)
    {
        juce::ColourGradient light (juce::Colours::white, lamp.x, lamp.y, Palette::glow, lamp.x + 7.0f, lamp.y, true);
        g.setGradientFill (light);
        g.fillEllipse (square (lamp, 6.5f));
        // The glow goes on after the lamp fill and spreads past the window. The white core drawn
        // afterwards keeps the centre bright.
        fillWithShadow (g, window, Palette::glow.withAlpha (0.9f), 8, {});
        g.setColour (juce::Colours::white);
        g.fillEllipse (square (lamp, 3.5f));
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4830), lamp.x - 3.0f, lamp.y - 3.0f, juce::Colour (0xff141410), lamp.x + 6.0f, lamp.y + 6.0f, true));
        g.fillEllipse (square (lamp, 6.5f));
    }
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    // A small highlight speck, up and left of the lamp centre, in both states.
    g.fillEllipse (square (lamp.translated (-2.5f, -2.5f), 1.6f));

    // Centred 11 px right of the plate's centre, clear of the lamp, and 6 px below its middle.
    const auto label = textPath ("GAIN", silkFont (17.0f, true, 0.95f, 0.08f), area.getCentreX() + 11.0f, area.getCentreY() + 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    // A light copy 0.8 px lower sits behind the dark text, so the lettering looks pressed in.
    g.fillPath (label, juce::AffineTransform::translation (0.0f, 0.8f));
    g.setColour (juce::Colour (0xff1d1f21));
    g.fillPath (label);

    return image;
}
