/*
 * Paints the 980 by 980 pedal background and a separate layer of lamp light. drawPedalBackground
 * calls the helpers in a fixed order, each painting over the last. The board comes first, then the
 * enclosure with its shadow, texture, rolled edges and screws. Next come the boost knob's recessed
 * track and printed scale, the meter slots, the small-knob captions and marks, and the two text
 * plates. Every control position comes from DesignLayout, so the printed marks line up with where
 * the editor draws the controls. The enclosure rectangle and corner radius are shared with
 * drawBackgroundLight, so its sheen covers the same shape.
 */
#include "PedalBackground.h"

#include "ArtworkKit.h"
#include "DesignLayout.h"

using namespace ArtworkKit;

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // Spans (22, 18) to (958, 902). That leaves 22 px of board at left and right, 18 at the top
    // and 78 at the bottom.
    const juce::Rectangle<float> enclosure { 22.0f, 18.0f, 936.0f, 884.0f };
    constexpr float enclosureCorner = 46.0f;

    void drawBackdrop (juce::Graphics& g, juce::Image& image)
    {
        // The pedal lies on a dark anodised board; the buttons at the foot sit on it.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff24282b), 0.0f, 0.0f, juce::Colour (0xff0b0c0d), 980.0f, 980.0f, false));
        g.fillAll();

        juce::Path board;
        board.addRectangle (image.getBounds().toFloat());
        // The board texture covers the whole image before the enclosure paints over most of it.
        addBrushing (image, board, 0.05f, 1);
    }

    void drawEnclosure (juce::Graphics& g, juce::Image& image)
    {
        juce::Path body;
        body.addRoundedRectangle (enclosure, enclosureCorner);
        // The shadow goes first, with a 26 px spread shifted 10 px down, so it shows mostly below
        // the enclosure.
        fillWithShadow (g, body, juce::Colours::black.withAlpha (0.9f), 26, { 0, 10 });

        // Powder coat: lit from the upper left, falling off towards the corners.
        g.setGradientFill (juce::ColourGradient (Palette::enclosureLight, enclosure.getX(), enclosure.getY(),
                                                 Palette::enclosureDark, enclosure.getRight(), enclosure.getBottom(), false));
        g.fillPath (body);
        {
            // A radial gradient centred at (420, 380), above and left of the middle, reaching its
            // black end about 850 px away at (1000, 1000). Laid over the base fill, it brightens
            // the centre slightly and darkens the corners, most of all the lower right.
            juce::ColourGradient vignette (juce::Colours::white.withAlpha (0.06f), 420.0f, 380.0f,
                                           juce::Colours::black.withAlpha (0.35f), 1000.0f, 1000.0f, true);
            g.setGradientFill (vignette);
            g.fillPath (body);
        }
        // Grain is added after both fills so it sits on the final colour.
        addGrain (image, body, 0.085f, 2);

        // Rolled edges of the folded aluminium.
        const auto edge = enclosure.reduced (1.5f);
        // Two bevel strokes: a 3 px one at 1.5 px in, then a wider, fainter one at 7 px in. Each
        // corner radius shrinks by the same inset, so the strokes stay concentric with the 46 px
        // enclosure corner.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), edge.getX(), edge.getY(),
                                                 juce::Colours::black.withAlpha (0.55f), edge.getRight(), edge.getBottom(), false));
        g.drawRoundedRectangle (edge, enclosureCorner - 1.5f, 3.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.12f), edge.getX(), edge.getY(),
                                                 juce::Colours::black.withAlpha (0.25f), edge.getRight(), edge.getBottom(), false));
        g.drawRoundedRectangle (enclosure.reduced (7.0f), enclosureCorner - 7.0f, 5.0f);

        const float inset = 36.0f;
        int slot = 0;
        for (auto corner : { enclosure.getTopLeft(), enclosure.getTopRight(), enclosure.getBottomLeft(), enclosure.getBottomRight() })
        {
            // 490 is half the image size, so the comparison tells which side a corner is on and
            // turns the 36 px inset inward. Top-left (22, 18) gives (58, 54) and bottom-right
            // (958, 902) gives (922, 866).
            const juce::Point<float> at { corner.x + (corner.x < 490.0f ? inset : -inset), corner.y + (corner.y < 490.0f ? inset : -inset) };
            // The post-increment gives 0.3, 0.85, 1.4 and 1.95 for the corners in the listed
            // order.
            drawScrew (g, at, 11.0f, 0.3f + 0.55f * (float) slot++);
        }
    }

    // A recessed channel along the knob's sweep in which the value arc lights.
    void drawArcTrack (juce::Graphics& g)
    {
        const auto c = DesignLayout::boostCentre;
        const float outer = DesignLayout::boostArcOuterRadius + 3.0f;
        const float inner = DesignLayout::boostArcInnerRadius - 3.0f;
        const float a0 = -DesignLayout::sweepHalfAngle, a1 = DesignLayout::sweepHalfAngle;

        juce::Path track;
        // The arc lies at the mean radius and is stroked outer−inner wide, so the channel reaches
        // 3 px past the lit arc's radii on both sides. The round caps add a half-width beyond each
        // end of the sweep.
        track.addCentredArc (c.x, c.y, (outer + inner) * 0.5f, (outer + inner) * 0.5f, 0.0f, a0, a1, true);
        juce::Path channel;
        juce::PathStrokeType (outer - inner, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (channel, track);

        g.setColour (juce::Colours::white.withAlpha (0.10f));
        // A light copy 1.2 px lower is painted first. The dark channel on top leaves only a thin
        // lit lower lip.
        g.fillPath (channel, juce::AffineTransform::translation (0.0f, 1.2f));
        g.setColour (juce::Colour (0xff070b0a));
        g.fillPath (channel);

        // Inner shadow along the upper wall.
        g.saveState();
        // Within the channel clip, the 2 px outline shifted 1.5 px down moves the top edge inside,
        // where it shows, and the bottom edge outside, where it is clipped. Only the upper wall
        // darkens. restoreState then drops the clip for the later drawing.
        g.reduceClipRegion (channel);
        g.setColour (juce::Colours::black);
        juce::Path wall;
        juce::PathStrokeType (2.0f).createStrokedPath (wall, channel);
        g.fillPath (wall, juce::AffineTransform::translation (0.0f, 1.5f));
        g.restoreState();
    }

    // Printed scale around the boost knob: ticks and the numbers 0 to 10.
    void drawBoostScale (juce::Graphics& g)
    {
        const auto c = DesignLayout::boostCentre;
        const float tickInner = DesignLayout::boostArcOuterRadius + 9.0f;
        const auto numberFont = silkFont (19.0f, true, 0.95f);

        // 21 ticks spaced 2·sweepHalfAngle/20 apart. Even i are majors, giving 11 majors labelled
        // i/2 from 0 to 10, with a minor tick between each pair.
        for (int i = 0; i <= 20; ++i)
        {
            const float a = -DesignLayout::sweepHalfAngle + 2.0f * DesignLayout::sweepHalfAngle * (float) i / 20.0f;
            const bool major = (i % 2) == 0;

            juce::Path tick;
            tick.startNewSubPath (polar (c, tickInner, a));
            // Every tick starts 9 px outside the lit arc. Majors are 11 long and 2.6 wide, minors
            // 6 long and 1.6 wide.
            tick.lineTo (polar (c, tickInner + (major ? 11.0f : 6.0f), a));
            juce::Path stroked;
            juce::PathStrokeType (major ? 2.6f : 1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroked, tick);
            drawInk (g, stroked, major ? Palette::silk : Palette::silkDim);

            if (major)
            {
                // Numbers sit 27 px out from where the ticks start, beyond the 11 px majors, and 7
                // px lower than that point on the circle.
                const auto at = polar (c, tickInner + 27.0f, a);
                drawInk (g, textPath (juce::String (i / 2), numberFont, at.x, at.y + 7.0f), Palette::silk);
            }
        }

        // The ends of the sweep, named on the open side under the knob.
        const auto endFont = silkFont (12.0f, true, 1.0f, 0.2f);
        const float endRadius = DesignLayout::boostArcOuterRadius + 20.0f;
        // The words sit 0.13 rad beyond each end of the sweep, at radius arc+20.
        drawInk (g, textOnCircle ("MIN", endFont, c, endRadius, -DesignLayout::sweepHalfAngle - 0.13f), Palette::silkDim);
        drawInk (g, textOnCircle ("MAX", endFont, c, endRadius, DesignLayout::sweepHalfAngle + 0.13f), Palette::silkDim);
    }

    // Slot in the paint behind a meter and its clip light.
    void drawMeterSlot (juce::Graphics& g, juce::Rectangle<float> clip, juce::Rectangle<float> meter)
    {
        // The slot wraps both rectangles with a 3 px margin. A highlight drawn 1 px lower and 0.5
        // px larger goes down first and shows as a light rim under the dark fill.
        const auto slot = clip.getUnion (meter).expanded (3.0f, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.drawRoundedRectangle (slot.translated (0.0f, 1.0f).expanded (0.5f), 2.5f, 1.0f);
        g.setColour (juce::Colour (0xff060807));
        g.fillRoundedRectangle (slot, 2.5f);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (slot, 2.5f, 1.0f);

        // A hairline between light and bar, where the clip light ends.
        g.setColour (juce::Colour (0xff1c2422));
        // Starts 1 px in from each side so it stays inside the outline, and sits 2 px below the
        // clip light.
        g.fillRect (juce::Rectangle<float> (slot.getX() + 1.0f, clip.getBottom() + 2.0f, slot.getWidth() - 2.0f, 1.0f));
    }

    void drawSmallKnobMarks (juce::Graphics& g, juce::Rectangle<float> knob, const juce::String& caption)
    {
        const auto c = knob.getCentre();
        // The caption is centred over the knob, 15 px above its box.
        drawInk (g, textPath (caption, silkFont (13.0f, true, 1.0f, 0.18f), c.x, knob.getY() - 15.0f), Palette::silk);

        // Dots at the two ends of the sweep and at its middle.
        for (float a : { -DesignLayout::sweepHalfAngle, 0.0f, DesignLayout::sweepHalfAngle })
        {
            juce::Path dot;
            // Dots 3.6 px across, at radius 35 from the knob centre, at both ends of the sweep and
            // at angle 0.
            dot.addEllipse (juce::Rectangle<float> (3.6f, 3.6f).withCentre (polar (c, 35.0f, a)));
            drawInk (g, dot, Palette::silk);
        }
    }

    void drawMakerPlate (juce::Graphics& g)
    {
        // Maker's mark at the top between the level controls.
        drawInk (g, textPath ("ORVALEN", silkFont (15.0f, true, 1.0f, 0.42f), 490.0f, 106.0f), Palette::silk);

        juce::Path rule;
        // 104 px wide from x 438, so centred on 490 like the texts above and below it.
        rule.addRectangle (438.0f, 116.0f, 104.0f, 1.4f);
        drawInk (g, rule, Palette::silkDim);

        drawInk (g, textPath ("NEURAL BOOST", silkFont (12.5f, true, 1.0f, 0.3f), 490.0f, 137.0f), Palette::silkDim);

        // A small diamond emblem over the name.
        juce::Path emblem;
        // A four-sided polygon with no rotation is a diamond. Filled even-odd with the radius 5
        // one inside it, it becomes a hollow diamond outline.
        emblem.addPolygon ({ 490.0f, 70.0f }, 4, 9.0f, 0.0f);
        juce::Path inner;
        inner.addPolygon ({ 490.0f, 70.0f }, 4, 5.0f, 0.0f);
        emblem.addPath (inner);
        emblem.setUsingNonZeroWinding (false);
        drawInk (g, emblem, Palette::silk);
    }

    void drawNameplate (juce::Graphics& g)
    {
        // The product name across the foot of the enclosure, under the switch.
        const auto name = textPath ("KELVARO", silkFont (56.0f, true, 1.0f, 0.28f), 490.0f, 878.0f);
        drawInk (g, name, Palette::silk);

        // The rules are placed from the text's measured bounds. The left one starts at x−150 and
        // runs 128 px, ending 22 px before the text; the right one starts 22 px after it. The gaps
        // match whatever width the font gives.
        const auto bounds = name.getBounds();
        for (float side : { -1.0f, 1.0f })
        {
            juce::Path rule;
            const float x = side < 0.0f ? bounds.getX() - 150.0f : bounds.getRight() + 22.0f;
            rule.addRectangle (x, 856.0f, 128.0f, 2.0f);
            drawInk (g, rule, Palette::silkDim);
        }

        // Footswitch legend.
        const auto legend = silkFont (11.0f, true, 1.0f, 0.25f);
        const auto sw = DesignLayout::engageButton;
        // Centred under the engage button, 17 px below its bottom.
        drawInk (g, textPath ("BYPASS", legend, sw.getCentreX(), sw.getBottom() + 17.0f), Palette::silkDim);
    }
}

juce::Image drawPedalBackground()
{
    juce::Image image (juce::Image::ARGB, 980, 980, true);
    juce::Graphics g (image);

    // The order matters, since each layer covers the one before.
    drawBackdrop (g, image);
    drawEnclosure (g, image);
    drawArcTrack (g);
    drawBoostScale (g);

    drawMeterSlot (g, DesignLayout::inputClip, DesignLayout::inputMeter);
    drawMeterSlot (g, DesignLayout::outputClip, DesignLayout::outputMeter);
    drawSmallKnobMarks (g, DesignLayout::inputKnob, "INPUT");
    drawSmallKnobMarks (g, DesignLayout::outputKnob, "OUTPUT");

    drawMakerPlate (g);
    drawNameplate (g);
    return image;
}

juce::Image drawBackgroundLight()
{
    // Transparent to start, so only the pools and the sheen have any alpha.
    juce::Image image (juce::Image::ARGB, 980, 980, true);
    juce::Graphics g (image);

    // Each pool is a radial glow that fades to zero at `radius`. The stop at 0.4 keeps 45% of the
    // centre alpha at 40% of the radius, so most of the light stays near the middle. For the
    // footswitch, alpha is 0.35 at the centre, about 0.16 at 48 px and 0 at 120 px.
    const auto pool = [&g] (juce::Point<float> c, float radius, float alpha)
    {
        juce::ColourGradient light (Palette::glow.withAlpha (alpha), c.x, c.y, Palette::glow.withAlpha (0.0f), c.x + radius, c.y, true);
        light.addColour (0.4, Palette::glow.withAlpha (alpha * 0.45f));
        g.setGradientFill (light);
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c));
    };

    pool (DesignLayout::engageButton.getCentre(), 120.0f, 0.35f);
    pool (DesignLayout::boostCentre, 300.0f, 0.12f);
    pool (DesignLayout::inputKnob.getCentre(), 70.0f, 0.25f);
    pool (DesignLayout::outputKnob.getCentre(), 70.0f, 0.25f);

    // A soft sheen across the paint from the upper left.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.10f), 22.0f, 18.0f, juce::Colours::white.withAlpha (0.0f), 520.0f, 480.0f, false);
    g.setGradientFill (sheen);
    g.fillRoundedRectangle (enclosure, enclosureCorner);

    return image;
}
