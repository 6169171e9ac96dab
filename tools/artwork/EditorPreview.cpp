/*
 * Composes preview pictures from generated artwork, looked up by file name. composeEditorPreview
 * paints a 980 x 980 view back to front on the DesignLayout rectangles: background, bezel plate,
 * knob halos and bases, the three knobs with their value arcs, the bypass button, texts and
 * meters, then the corner buttons. composeDetailSheet lays the small pictures out at four times
 * their size for close inspection. Both look names up with std::map::at, so any missing picture
 * throws std::out_of_range.
 */
#include "EditorPreview.h"

#include "ArtworkKit.h"
#include "DesignLayout.h"

namespace
{
    // -135 degrees, the low end of every value arc.
    constexpr float startAngle = -DesignLayout::sweepHalfAngle;

    void drawKnob (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> box, float proportion, float arcProportion)
    {
        // A proportion of 0 to 1 maps to 0 to 270 degrees; 0.5 gives 135, ending the arc at 12
        // o'clock.
        const float sweep = proportion * 2.0f * DesignLayout::sweepHalfAngle;
        const float m = 0.093f * box.getWidth();
        // The same 9.3 % inset as DesignLayout's arc radii: for the 496-wide boost box, m is about
        // 46.1 and r about 201.9.
        const auto arcBox = juce::Rectangle<float> (box.getX() + m, box.getY() + m, box.getWidth() - 2.0f * m, box.getHeight() - 2.0f * m);
        const float r = arcBox.getWidth() * 0.5f;

        // A zero value skips both the glow and the arc, but the picture is still drawn.
        if (sweep > 0.0001f)
        {
            // The glow spreads outward over 4.5 times the arc's thickness. For the boost knob
            // (0.96), depth is about 36.3; that would be 30 bands of 1.2 px, but it is clamped to
            // 18 bands of about 2 px.
            const float depth = (1.0f - arcProportion) * r * 4.5f;
            const int rings = juce::jlimit (5, 18, juce::roundToInt (depth / 1.2f));
            const float step = depth / (float) rings;

            for (int k = 1; k < rings; ++k)
            {
                juce::Path segment;
                // Band k runs from radius r + (k-1)·step to r + k·step, so the bands stack without
                // overlapping, and their alpha falls toward 0 as k nears rings.
                segment.addPieSegment (arcBox.expanded ((float) k * step), startAngle, startAngle + sweep,
                                       ((float) (k - 1) * step + r) / ((float) k * step + r));
                g.setColour (ArtworkKit::Palette::glow.withAlpha (0.6f * std::pow (1.0f - (float) k / (float) rings, 1.5f)));
                g.fillPath (segment);
            }

            juce::Path arc;
            arc.addPieSegment (arcBox, startAngle, startAngle + sweep, arcProportion);
            g.setColour (ArtworkKit::Palette::arc);
            g.fillPath (arc);
        }

        // Scales the picture into the box, then turns it about the box centre, so the picture's 12
        // o'clock pointer lands on the arc's end.
        const auto transform = juce::AffineTransform::scale (box.getWidth() / (float) picture.getWidth(), box.getHeight() / (float) picture.getHeight())
                                   .translated (box.getPosition())
                                   .rotated (startAngle + sweep, box.getCentreX(), box.getCentreY());
        g.drawImageTransformed (picture, transform);
    }

    void drawTextCentred (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> box, float baseline, float shadow)
    {
        const auto path = ArtworkKit::textPath (text, font, box.getCentreX(), baseline);
        // A dark copy shifted down by shadow pixels goes under the white text.
        g.setColour (juce::Colour (0xba000000));
        g.fillPath (path, juce::AffineTransform::translation (0.0f, shadow));
        g.setColour (juce::Colours::white);
        g.fillPath (path);
    }
}

juce::Image composeEditorPreview (const std::map<juce::String, juce::Image>& images,
                                  float boost, float input, float output, bool engaged)
{
    juce::Image preview (juce::Image::ARGB, 980, 980, true);
    juce::Graphics g (preview);
    const auto image = [&images] (const char* name) { return images.at (name); };

    g.drawImage (image ("background.png"), preview.getBounds().toFloat());
    g.drawImage (image ("button-big.png"), DesignLayout::centreImage);

    // All the halos go down before either base, so neither glow paints over the other knob's base.
    for (auto base : { DesignLayout::inputKnobBase, DesignLayout::outputKnobBase })
    {
        juce::Path halo;
        halo.addEllipse (base.reduced (5.0f));
        juce::DropShadow (ArtworkKit::Palette::glow.withAlpha (0.6f), 12, {}).drawForPath (g, halo);
    }
    for (auto base : { DesignLayout::inputKnobBase, DesignLayout::outputKnobBase })
        g.drawImage (image ("rotary.png"), base);

    drawKnob (g, image ("button-big-dial.png"), DesignLayout::boostKnob, boost, 0.96f);
    drawKnob (g, image ("rotary-dial.png"), DesignLayout::inputKnob, input, 0.9f);
    drawKnob (g, image ("rotary-dial.png"), DesignLayout::outputKnob, output, 0.9f);

    g.drawImage (image (engaged ? "button-bypass-off.png" : "button-bypass-on.png"), DesignLayout::engageButton);

    // The editor's caption, value and level texts, in a stand-in face.
    drawTextCentred (g, "BOOST", ArtworkKit::silkFont (47.3f * 1.333f * 0.74f, true, 0.9f), DesignLayout::titleLabel, 507.2f, 4.0f);
    // A boost of 0.456 reads 46%.
    drawTextCentred (g, juce::String (juce::roundToInt (boost * 100.0f)) + "%", ArtworkKit::silkFont (29.2f * 1.333f * 0.74f, true, 0.94f),
                     DesignLayout::boostValue, 546.6f, 4.0f);
    g.setColour (juce::Colours::white);
    g.setFont (ArtworkKit::silkFont (15.0f, false));
    g.drawText ("0.0 dB", DesignLayout::inputValue, juce::Justification::centred);
    g.drawText ("-3.5 dB", DesignLayout::outputValue, juce::Justification::centred);

    for (auto [meter, clip, level] : { std::tuple { DesignLayout::inputMeter, DesignLayout::inputClip, 0.6f },
                                       std::tuple { DesignLayout::outputMeter, DesignLayout::outputClip, 0.8f } })
    {
        g.setColour (juce::Colours::black);
        g.fillRect (meter);
        g.setColour (juce::Colours::white);
        // Fills from the bottom: an input level of 0.6 on the 34.5-high meter fills 20.7 px.
        g.fillRect (meter.withTop (meter.getBottom() - meter.getHeight() * level));
        // Only levels above 0.7 light the clip lamp, so here the output lamp is red and the input
        // lamp black.
        g.setColour (level > 0.7f ? juce::Colours::red : juce::Colours::black);
        g.fillRect (clip);
    }

    g.drawImage (image ("resize.png"), DesignLayout::resizeButton);
    g.drawImage (image ("settings-gear-hover.png"), DesignLayout::settingsButton);
    return preview;
}

juce::Image composeDetailSheet (const std::map<juce::String, juce::Image>& images)
{
    juce::Image sheet (juce::Image::ARGB, 1200, 1300, true);
    juce::Graphics g (sheet);
    // Same colour as Palette::enclosure.
    g.fillAll (juce::Colour (0xff1f3d3a));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const char* names[] = { "rotary.png", "rotary-dial.png", "button-bypass-off.png", "button-bypass-on.png",
                            "button-gain-off.png", "button-gain-on.png", "resize.png", "resize-hover.png",
                            "settings-gear.png", "settings-gear-hover.png", "tuner.png", "tuner-hover.png" };
    int x = 10, y = 10, rowHeight = 0;

    for (auto* name : names)
    {
        const auto& picture = images.at (name);
        const int w = picture.getWidth() * 4, h = picture.getHeight() * 4;

        // Wraps when the next picture would pass the right edge; the new row starts 10 px below
        // the tallest picture of the previous row.
        if (x + w > sheet.getWidth())
        {
            x = 10;
            y += rowHeight + 10;
            rowHeight = 0;
        }

        g.drawImage (picture, juce::Rectangle<int> (x, y, w, h).toFloat());
        x += w + 10;
        rowHeight = juce::jmax (rowHeight, h);
    }

    return sheet;
}
