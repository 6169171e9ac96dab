/*
 * Implements the shared artwork helpers: loading typefaces, turning lettering into paths, ink and
 * shadow fills, pixel textures and a screw drawing. loadTypefaces fills two file-level typeface
 * pointers that silkFont reads, so it has to run first. Each of the three texture functions builds
 * a per-pixel value from seeded juce::Random noise and hands it to overlay. overlay turns those
 * values into a white-or-black layer clipped to the path, so the same seed and path give the same
 * texture. Angles follow polar: 0 at 12 o'clock, growing clockwise.
 */
#include "ArtworkKit.h"

#include <stdexcept>

namespace ArtworkKit
{
    namespace
    {
        // Set only by loadTypefaces and null until then, which silkFont asserts against.
        juce::Typeface::Ptr regularFace, boldFace;

        // Reads the whole font file and makes a typeface from its bytes; either failure throws
        // std::runtime_error naming the path, so a missing font stops the run rather than drawing
        // with another face.
        juce::Typeface::Ptr loadFace (const juce::File& file)
        {
            juce::MemoryBlock data;
            if (! file.loadFileAsData (data))
                throw std::runtime_error ("cannot read font " + file.getFullPathName().toStdString()
                                          + " (install fonts-dejavu-core)");

            auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
            if (face == nullptr)
                throw std::runtime_error ("cannot load font " + file.getFullPathName().toStdString());

            return face;
        }

        // Paints an overlay of white (v > 0) and black (v < 0) pixels whose alpha is
        // |v|, through the path, so textures keep the shading underneath them.
        template <typename ValueAt>
        void overlay (juce::Image& image, const juce::Path& path, ValueAt&& valueAt)
        {
            // Values are computed only for pixels that are both inside the path's integer bounds
            // and on the image; a path wholly off the image returns without drawing.
            const auto area = path.getBounds().getSmallestIntegerContainer().getIntersection (image.getBounds());
            if (area.isEmpty())
                return;

            juce::Image layer (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
            {
                // The BitmapData lives in its own block so that it is released before the layer is
                // drawn below.
                juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::writeOnly);

                for (int y = 0; y < area.getHeight(); ++y)
                    for (int x = 0; x < area.getWidth(); ++x)
                    {
                        // Values beyond ±1 are clamped, so alpha never exceeds 1; v = -0.3 gives
                        // black at alpha 0.3, and v = 0 gives fully transparent black.
                        const float v = juce::jlimit (-1.0f, 1.0f, valueAt (area.getX() + x, area.getY() + y));
                        pixels.setPixelColour (x, y, (v > 0.0f ? juce::Colours::white : juce::Colours::black).withAlpha (std::abs (v)));
                    }
            }

            juce::Graphics g (image);
            g.reduceClipRegion (path);
            g.drawImageAt (layer, area.getX(), area.getY());
        }

        std::vector<float> smoothedNoise (juce::Random& random, int count, float smoothing)
        {
            std::vector<float> values ((size_t) count);
            float state = 0.0f;

            for (auto& v : values)
            {
                // A one-pole low-pass of uniform noise in [-1, 1): smoothing 1 passes raw noise,
                // and small values give slow drift. With smoothing 0.5 and a first draw of 0.8
                // (noise 0.6), state becomes 0.3.
                state += (random.nextFloat() * 2.0f - 1.0f - state) * smoothing;
                v = state;
            }

            // Rescale so that the strength means the same whatever the smoothing.
            float peak = 1.0e-6f;
            // The 1e-6 floor keeps the division finite when every value is zero; otherwise the
            // largest magnitude ends at exactly 1.
            for (auto v : values)
                peak = juce::jmax (peak, std::abs (v));
            for (auto& v : values)
                v /= peak;

            return values;
        }
    }

    void loadTypefaces (const juce::File& fontFolder)
    {
        regularFace = loadFace (fontFolder.getChildFile ("DejaVuSans.ttf"));
        boldFace = loadFace (fontFolder.getChildFile ("DejaVuSans-Bold.ttf"));
    }

    juce::Font silkFont (float height, bool bold, float horizontalScale, float tracking)
    {
        jassert (regularFace != nullptr && boldFace != nullptr);

        return juce::Font (juce::FontOptions (bold ? boldFace : regularFace)
                               .withHeight (height)
                               .withHorizontalScale (horizontalScale)
                               .withKerningFactor (tracking));
    }

    juce::Path textPath (const juce::String& text, const juce::Font& font, float centreX, float baselineY)
    {
        juce::GlyphArrangement glyphs;
        // Laid out from x = 0, then shifted: if the glyph box spans 0 to 120 and centreX is 490,
        // every glyph moves right by 430.
        glyphs.addLineOfText (font, text, 0.0f, baselineY);

        // Whitespace is left out of this box, so leading or trailing spaces do not pull the
        // centre.
        const auto box = glyphs.getBoundingBox (0, -1, false);
        glyphs.moveRangeOfGlyphs (0, -1, centreX - box.getCentreX(), 0.0f);

        juce::Path path;
        glyphs.createPath (path);
        return path;
    }

    juce::Path textOnCircle (const juce::String& text, const juce::Font& font, juce::Point<float> centre,
                             float baselineRadius, float angle)
    {
        juce::GlyphArrangement glyphs;
        // Laid out with the baseline at y = 0, so that after the transform below each glyph's
        // baseline lies on the circle.
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);

        const auto box = glyphs.getBoundingBox (0, -1, true);
        // Arc length over radius gives radians. 50 units of text on radius 100 span 0.5 rad, so
        // with angle 0 the text runs from -0.25 to +0.25 rad.
        const float startAngle = angle - box.getWidth() * 0.5f / baselineRadius;

        juce::Path result;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            if (glyph.isWhitespace())
                continue;

            juce::Path outline;
            glyph.createPath (outline);

            const float glyphCentre = (glyph.getLeft() + glyph.getRight()) * 0.5f;
            // Each glyph's angle is the arc length from the box's left edge to the glyph's centre.
            // Skipped spaces still count in that spacing.
            const float a = startAngle + (glyphCentre - box.getX()) / baselineRadius;
            const auto at = polar (centre, baselineRadius, a);

            // Moves the glyph's centre onto x = 0, turns it by its angle, then carries it to its
            // point on the circle, so glyph tops point away from the centre.
            outline.applyTransform (juce::AffineTransform::translation (-glyphCentre, 0.0f)
                                        .rotated (a)
                                        .translated (at));
            result.addPath (outline);
        }

        return result;
    }

    void drawInk (juce::Graphics& g, const juce::Path& path, juce::Colour ink)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // The dark copy 0.8 px lower is painted first, so the ink covers it everywhere except a
        // sliver along the bottom edges.
        g.fillPath (path, juce::AffineTransform::translation (0.0f, 0.8f));
        g.setColour (ink);
        g.fillPath (path);
    }

    void fillWithShadow (juce::Graphics& g, const juce::Path& path, juce::Colour shadow, int radius, juce::Point<int> offset)
    {
        juce::DropShadow (shadow, radius, offset).drawForPath (g, path);
    }

    void addGrain (juce::Image& image, const juce::Path& path, float strength, int seed)
    {
        juce::Random random (seed);
        // The lambda runs once per pixel, row by row from the top, and draws three random numbers
        // each time. The pattern therefore depends on both the seed and the clipped area: changing
        // the path's bounds shifts all of it.
        overlay (image, path, [&] (int, int)
        {
            // Sum of two uniforms: a soft bell, with the odd brighter fleck.
            const float v = (random.nextFloat() + random.nextFloat() - 1.0f) * strength;
            return random.nextInt (400) == 0 ? v * 3.0f : v;
        });
    }

    void addBrushing (juce::Image& image, const juce::Path& path, float strength, int seed)
    {
        juce::Random random (seed);
        // Uses the whole path's bounds, not clipped to the image, so each pixel keeps the same row
        // and column index wherever the image cuts the path.
        const auto area = path.getBounds().getSmallestIntegerContainer();
        // Each row gets one rough offset (smoothing 0.6), and below it a slow streak along x
        // (smoothing 0.02). Both lengths are one more than the size, because the indices run from
        // 0 to the size inclusive.
        const auto rows = smoothedNoise (random, area.getHeight() + 1, 0.6f);

        std::vector<std::vector<float>> streaks;
        for (int y = 0; y <= area.getHeight(); ++y)
            streaks.push_back (smoothedNoise (random, area.getWidth() + 1, 0.02f));

        overlay (image, path, [&] (int x, int y)
        {
            const int row = juce::jlimit (0, area.getHeight(), y - area.getY());
            const int column = juce::jlimit (0, area.getWidth(), x - area.getX());
            // The weights sum to 1, so the result stays within ±strength before overlay clamps it.
            return strength * (0.55f * rows[(size_t) row] + 0.45f * streaks[(size_t) row][(size_t) column]);
        });
    }

    void addSpunRings (juce::Image& image, const juce::Path& path, juce::Point<float> centre,
                       float strength, float sheen, int seed)
    {
        juce::Random random (seed);
        constexpr float samplesPerPixel = 3.0f;
        const auto bounds = path.getBounds();
        const float maxRadius = juce::jmax (bounds.getWidth(), bounds.getHeight()) + 4.0f;
        // Ring noise covers radii up to the larger side plus 4, at three samples per pixel; radii
        // past the end reuse the last sample through the clamp below.
        const auto rings = smoothedNoise (random, (int) (maxRadius * samplesPerPixel) + 2, 0.45f);
        const float lightAngle = -juce::MathConstants<float>::pi * 0.25f;

        overlay (image, path, [&] (int x, int y)
        {
            const float dx = (float) x + 0.5f - centre.x, dy = (float) y + 0.5f - centre.y;
            const float r = std::sqrt (dx * dx + dy * dy);
            const float ring = rings[(size_t) juce::jlimit (0, (int) rings.size() - 1, (int) (r * samplesPerPixel))];
            const float theta = std::atan2 (dx, -dy);
            // cos(2(θ - light)) peaks at the light direction and its opposite and dips at right
            // angles. θ = -π/4 (upper left) adds +sheen and θ = +π/4 adds -sheen, which makes the
            // bow-tie.
            return strength * ring + sheen * std::cos (2.0f * (theta - lightAngle));
        });
    }

    void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
    {
        const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

        juce::Path headPath;
        headPath.addEllipse (head);
        // The shadow goes first so that the head, painted next, covers all but its fringe.
        fillWithShadow (g, headPath, juce::Colours::black.withAlpha (0.7f), (int) (radius * 0.6f), { 1, 2 });

        // The countersink ring in the paint.
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.drawEllipse (head.expanded (1.2f), 1.4f);

        g.setGradientFill (juce::ColourGradient (Palette::steelLight, head.getX() + radius * 0.4f, head.getY() + radius * 0.3f,
                                                 Palette::steelDark, head.getRight(), head.getBottom(), true));
        g.fillEllipse (head);

        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), centre.x, centre.y,
                                                 juce::Colours::black.withAlpha (0.35f), centre.x + radius, centre.y, true));
        g.fillEllipse (head);

        // Phillips recess: a dark cross whose lower-right walls catch the light.
        juce::Path cross;
        const float arm = radius * 0.62f, width = radius * 0.26f;
        cross.addRoundedRectangle (-arm, -width * 0.5f, arm * 2.0f, width, width * 0.3f);
        cross.addRoundedRectangle (-width * 0.5f, -arm, width, arm * 2.0f, width * 0.3f);
        // Non-zero winding keeps the square where the two bars overlap filled.
        cross.setUsingNonZeroWinding (true);
        const auto place = juce::AffineTransform::rotation (slotAngle).translated (centre);

        g.setColour (juce::Colours::white.withAlpha (0.45f));
        // A light copy nudged down and right, then the dark cross over it, leaves a lit edge only
        // on the lower-right walls.
        g.fillPath (cross, place.translated (0.6f, 0.7f));
        g.setColour (juce::Colour (0xff1b1d1f));
        g.fillPath (cross, place);

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawEllipse (head.reduced (0.3f), 0.8f);
    }

    juce::Point<float> polar (juce::Point<float> centre, float r, float a)
    {
        // With a = 0 the point is r above centre; a = π/2 gives r to the right, because y grows
        // downward.
        return { centre.x + r * std::sin (a), centre.y - r * std::cos (a) };
    }
}
