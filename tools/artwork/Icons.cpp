/*
 * Draws the three round footer buttons as ARGB images, each in a plain and a hover state. Each
 * public function makes a transparent image and paints the shared button body with drawButtonBody.
 * It then builds its symbol as one filled path out of stroked outlines and triangles. drawSymbol
 * finishes the image, and the same hover flag picks its glow or drop shadow and the symbol colour.
 * addSpunRings takes the image itself as well as a path, so the body helper needs both the
 * Graphics and the image it draws into, and the body must be painted before the symbol.
 */
#include "Icons.h"

#include "ArtworkKit.h"

using namespace ArtworkKit;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Hover swaps the silk ink for a brightened glow colour. drawSymbol uses this for the symbol
    // fill only, not for its halo.
    juce::Colour symbolColour (bool hover)
    {
        return hover ? Palette::glow.brighter (0.2f) : Palette::silk;
    }

    // A domed dark button in a thin steel ring; returns its centre and radius.
    void drawButtonBody (juce::Graphics& g, juce::Image& image, juce::Point<float> c, float radius, bool hover, int seed)
    {
        // The body is a circle of the given radius round c. With radius 22 at (28, 27) in a 56 by
        // 55 image, that leaves 5 to 6 px of margin on each side for the shadow.
        const auto box = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);

        juce::Path body;
        body.addEllipse (box);
        // The shadow is painted first so the filled body covers it, except where it spreads out
        // and 2 px downward.
        fillWithShadow (g, body, juce::Colours::black.withAlpha (0.85f), 4, { 0, 2 });

        // The hover glow uses the same outline and is painted before the body fill, so only the
        // part outside the body shows.
        if (hover)
            fillWithShadow (g, body, Palette::glow.withAlpha (0.55f), 6, {});

        g.setGradientFill (juce::ColourGradient (Palette::steelLight, box.getX(), box.getY(), Palette::steelDark, box.getRight(), box.getBottom(), false));
        g.fillPath (body);

        // Insetting 2.5 px leaves a 2.5 px ring of the steel gradient visible. The face gradient
        // runs top to bottom, from dark grey to near black.
        const auto inner = box.reduced (2.5f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff34383c), c.x, inner.getY(), juce::Colour (0xff111315), c.x, inner.getBottom(), false));
        g.fillEllipse (inner);

        juce::Path innerPath;
        innerPath.addEllipse (inner);
        addSpunRings (image, innerPath, c, 0.06f, 0.06f, seed);

        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawEllipse (inner.reduced (1.0f), 0.8f);
    }

    void drawSymbol (juce::Graphics& g, const juce::Path& symbol, bool hover)
    {
        // Hovered symbols get a wide centred glow. Otherwise they get a tight dark shadow shifted
        // 1 px down.
        if (hover)
            fillWithShadow (g, symbol, Palette::glow.withAlpha (0.9f), 5, {});
        else
            fillWithShadow (g, symbol, juce::Colours::black.withAlpha (0.8f), 2, { 0, 1 });

        g.setColour (symbolColour (hover));
        g.fillPath (symbol);
    }

    // The triangle has its tip at the origin and its base `size` below it, 1.2 × size wide, so at
    // angle 0 it points up. The rotation is applied before the translation, so the tip lands on
    // `tip`. For example, pi*0.25 turns it to point up-right and pi*1.25 down-left.
    juce::Path arrowHead (juce::Point<float> tip, float angle, float size)
    {
        juce::Path head;
        head.addTriangle (0.0f, 0.0f, -size * 0.6f, size, size * 0.6f, size);
        head.applyTransform (juce::AffineTransform::rotation (angle).translated (tip));
        return head;
    }
}

juce::Image drawResizeIcon (bool hover)
{
    juce::Image image (juce::Image::ARGB, 56, 55, true);
    juce::Graphics g (image);
    const juce::Point<float> c { 28.0f, 27.0f };
    drawButtonBody (g, image, c, 22.0f, hover, 71);

    // Two arrows pointing apart along the diagonal, with a frame corner.
    juce::Path symbol;
    // The shaft ends 7 px out on each axis, about 9.9 px along the diagonal. The tips sit 11 px
    // out (15.6 px along) and the heads are 8 long, so their bases are near 7.6 px along. Shaft
    // and heads therefore overlap and join with no gap.
    juce::Path shaft;
    shaft.startNewSubPath (c.translated (-7.0f, 7.0f));
    shaft.lineTo (c.translated (7.0f, -7.0f));
    juce::PathStrokeType (2.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (symbol, shaft);
    symbol.addPath (arrowHead (c.translated (11.0f, -11.0f), pi * 0.25f, 8.0f));
    symbol.addPath (arrowHead (c.translated (-11.0f, 11.0f), pi * 1.25f, 8.0f));

    // Two L-shaped corners with 9 px legs, one top-left and one bottom-right, 12 px off the
    // centre.
    juce::Path frame;
    frame.startNewSubPath (c.translated (-12.0f, -3.0f));
    frame.lineTo (c.translated (-12.0f, -12.0f));
    frame.lineTo (c.translated (-3.0f, -12.0f));
    frame.startNewSubPath (c.translated (12.0f, 3.0f));
    frame.lineTo (c.translated (12.0f, 12.0f));
    frame.lineTo (c.translated (3.0f, 12.0f));
    juce::Path frameStroke;
    juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::square).createStrokedPath (frameStroke, frame);
    symbol.addPath (frameStroke);
    // Non-zero winding makes the overlapping shaft, heads and corners all fill, instead of
    // cancelling where they cross.
    symbol.setUsingNonZeroWinding (true);

    drawSymbol (g, symbol, hover);
    return image;
}

juce::Image drawSettingsGearIcon (bool hover)
{
    juce::Image image (juce::Image::ARGB, 53, 52, true);
    juce::Graphics g (image);
    const juce::Point<float> c { 26.5f, 25.5f };
    drawButtonBody (g, image, c, 21.0f, hover, 72);

    // Eight-tooth gear with a bore.
    juce::Path gear;
    constexpr int teeth = 8;
    constexpr float outer = 13.0f, root = 9.8f;
    // Each tooth takes four steps of 2π/32 (11.25°). Steps with i%4 of 0 or 1 stay at the outer
    // radius 13 and the other two at the root radius 9.8, so tip and gap are each half the pitch.
    // Each step draws a chord from a to a+step. A step's end angle equals the next step's start,
    // so a change of radius adds a radial flank: i=1 ends at (13, 16.875°) and i=2 starts at (9.8,
    // 16.875°).
    for (int i = 0; i < teeth * 4; ++i)
    {
        // The half-step offset starts step 0 at −5.625°, so the first tooth spans −5.625° to
        // 16.875°.
        const float a = 2.0f * pi * ((float) i - 0.5f) / (float) (teeth * 4);
        const float r = (i % 4 == 0 || i % 4 == 1) ? outer : root;
        const auto at = polar (c, r, a);
        const auto next = polar (c, r, a + 2.0f * pi / (float) (teeth * 4));
        if (i == 0)
            gear.startNewSubPath (at);
        else
            gear.lineTo (at);
        gear.lineTo (next);
    }
    gear.closeSubPath();
    // Corners are rounded before the bore is added, so only the tooth outline softens.
    gear = gear.createPathWithRoundedCorners (1.2f);
    gear.addEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (c));
    // Even-odd filling turns the 9 px ellipse inside the gear into a hole.
    gear.setUsingNonZeroWinding (false);

    drawSymbol (g, gear, hover);
    return image;
}

juce::Image drawTunerIcon (bool hover)
{
    juce::Image image (juce::Image::ARGB, 49, 42, true);
    juce::Graphics g (image);
    const juce::Point<float> c { 24.5f, 21.0f };
    drawButtonBody (g, image, c, 18.0f, hover, 73);

    // A tuning fork: two tines on a stem.
    juce::Path fork;
    juce::Path outline;
    // Traces a U: the left tine runs down from 10 px above c to a curved bottom 5 px below c, then
    // back up the right tine. A separate sub-path is the stem, down to 12 px below c. The whole
    // outline is stroked 2.4 wide with round caps.
    outline.startNewSubPath (c.x - 4.5f, c.y - 10.0f);
    outline.lineTo (c.x - 4.5f, c.y + 0.5f);
    outline.quadraticTo (c.x - 4.5f, c.y + 5.0f, c.x, c.y + 5.0f);
    outline.quadraticTo (c.x + 4.5f, c.y + 5.0f, c.x + 4.5f, c.y + 0.5f);
    outline.lineTo (c.x + 4.5f, c.y - 10.0f);
    outline.startNewSubPath (c.x, c.y + 5.0f);
    outline.lineTo (c.x, c.y + 12.0f);
    juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (fork, outline);

    // Sound waves either side.
    for (float side : { -1.0f, 1.0f })
    {
        juce::Path wave;
        // JUCE arc angles run clockwise from 12 o'clock, so 0.38π to 0.62π (about 68° to 112°) is
        // a short arc round 3 o'clock. Side −1 mirrors it round 9 o'clock. Each arc is centred 4
        // px above c at radius 9.5, outside the tines at ±4.5.
        wave.addCentredArc (c.x, c.y - 4.0f, 9.5f, 9.5f, 0.0f, side * pi * 0.38f, side * pi * 0.62f, true);
        juce::Path stroked;
        juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, wave);
        fork.addPath (stroked);
    }
    // Non-zero winding so the wave strokes and the fork fill as one shape.
    fork.setUsingNonZeroWinding (true);

    drawSymbol (g, fork, hover);
    return image;
}
