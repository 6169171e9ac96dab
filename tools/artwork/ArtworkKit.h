#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing helpers shared by every piece of the pedal's artwork: the palette,
// the silk-screen lettering and the metal and paint textures.
namespace ArtworkKit
{
    namespace Palette
    {
        const juce::Colour enclosureLight  { 0xff2e5450 };
        const juce::Colour enclosure       { 0xff1f3d3a };
        const juce::Colour enclosureDark   { 0xff10231f };
        const juce::Colour backdrop        { 0xff0d0f10 };
        const juce::Colour silk            { 0xffefe4cc };   // cream ink
        const juce::Colour silkDim         { 0xffb9ae97 };
        const juce::Colour glow            { 0xfff2f047 };   // the editor's halo and glow colour
        const juce::Colour arc             { 0xfffbf3e3 };
        const juce::Colour steelLight      { 0xffe9ecee };
        const juce::Colour steel           { 0xffa9afb3 };
        const juce::Colour steelDark       { 0xff4a5054 };
        const juce::Colour bakelite        { 0xff141516 };
        const juce::Colour bakeliteLight   { 0xff3a3d40 };
    }

    // Loads the silk-screen typefaces from the DejaVu fonts so that every
    // machine renders the same artwork. Throws if the font files are missing.
    void loadTypefaces (const juce::File& fontFolder);

    juce::Font silkFont (float height, bool bold, float horizontalScale = 1.0f, float tracking = 0.0f);

    // Outline of one line of text, centred on centreX and standing on baselineY.
    juce::Path textPath (const juce::String& text, const juce::Font& font, float centreX, float baselineY);

    // Text laid around a circle, each glyph upright to the centre; angle in
    // radians, 0 at 12 o'clock, clockwise.
    juce::Path textOnCircle (const juce::String& text, const juce::Font& font, juce::Point<float> centre,
                             float baselineRadius, float angle);

    // Silk-screen ink: a flat fill with the faint lift that printed ink has.
    void drawInk (juce::Graphics& g, const juce::Path& path, juce::Colour ink);

    void fillWithShadow (juce::Graphics& g, const juce::Path& path, juce::Colour shadow, int radius, juce::Point<int> offset);

    // Fine random grain over the pixels inside path, as powder coat has.
    void addGrain (juce::Image& image, const juce::Path& path, float strength, int seed);

    // Horizontal brushing streaks inside path.
    void addBrushing (juce::Image& image, const juce::Path& path, float strength, int seed);

    // Concentric lathe rings about centre inside path; with sheen > 0 also the
    // bow-tie highlight of turned metal lit from the upper left.
    void addSpunRings (juce::Image& image, const juce::Path& path, juce::Point<float> centre,
                       float strength, float sheen, int seed);

    // A pan-head Phillips screw seen from above, lit from the upper left.
    void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

    // Point at radius r and angle a (0 at 12 o'clock, clockwise) about centre.
    juce::Point<float> polar (juce::Point<float> centre, float r, float a);
}
