/*
 * Tests the CustomRotarySlider knob in two ways. Rendering tests draw the knob to an image and
 * read its pixels to find where a generated pointer picture points and where the value arc and its
 * glow lie; other tests check the label texts. Interaction tests open the knob in a window of its
 * own through PeerMouse and feed it real mouse events, then check user-change reports, reset
 * gestures and unbounded dragging. Every angle here is in radians, 0 at 12 o'clock and growing
 * clockwise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CustomRotarySlider.h"
#include "DesignSquare.h"
#include "EditorTestSupport.h"
#include "EmbeddedResources.h"
#include "PeerMouse.h"

using namespace EditorTestSupport;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** A transparent square picture with one white dot straight above its centre, so that
        the dot's direction from the centre is the angle the knob is turned to. */
    juce::MemoryBlock pointerPicture (int size)
    {
        // Cleared ARGB image, so the dot is the only opaque part; its centre sits at (size/2,
        // size/4), e.g. (50, 25) for size 100, with a radius of 4 px.
        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            // The Graphics object is scoped so that it is gone before the image is encoded.
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.fillEllipse ((float) size * 0.5f - 4.0f, (float) size * 0.25f - 4.0f, 8.0f, 8.0f);
        }
        juce::MemoryOutputStream out;
        // The knob takes its picture as encoded bytes plus a size, so the image is written out as
        // a PNG.
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    /** Angle (0 at 12 o'clock, clockwise) of the bright pixels' centroid within a ring around the centre. */
    double brightAngle (const juce::Image& image, juce::Point<float> centre, float innerRadius, float outerRadius, int threshold)
    {
        // Sums the offsets of the qualifying pixels from the centre; only the direction of that
        // sum is used, not its length.
        double sx = 0, sy = 0;
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Distance is measured to the pixel's centre, hence the +0.5.
                const float d = centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f });
                if (d < innerRadius || d > outerRadius || c.getAlpha() < 128)
                    continue;
                // A pixel counts only if its dimmest channel reaches the threshold, so it must be
                // near white.
                if (juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) < threshold)
                    continue;
                sx += x + 0.5 - centre.x;
                sy += y + 0.5 - centre.y;
                ++count;
            }
        // An empty ring fails the test instead of quietly returning atan2 (0, 0).
        EXPECT_GT (count, 0);
        // Image y grows downwards, so -sy points up; putting sx first gives 0 at 12 o'clock and
        // clockwise growth. Example: a dot straight to the right has sx > 0 and sy = 0, giving
        // pi/2.
        return std::atan2 (sx, -sy);
    }

    juce::Colour pixelAtPolar (const juce::Image& image, juce::Point<float> centre, double angle, double radius)
    {
        // Inverse of brightAngle's convention: angle 0 at radius r gives (cx, cy - r); floor picks
        // the pixel that contains that point.
        const auto x = (int) std::floor (centre.x + radius * std::sin (angle));
        const auto y = (int) std::floor (centre.y - radius * std::cos (angle));
        return image.getPixelAt (x, y);
    }

    // The labels are declared before the knob, so they are built first and the knob receives
    // pointers to finished objects.
    struct KnobWithLabels
    {
        juce::Label primary, secondary;
        CustomRotarySlider knob;

        // When withSecondary is false the knob gets nullptr instead of a secondary label.
        KnobWithLabels (const void* data, int size, bool withSecondary)
            : knob (data, size, &primary, withSecondary ? &secondary : nullptr)
        {
            // Range 0 to 100 for every test that uses this, unless the test sets its own range.
            knob.setRange (0.0, 100.0);
        }
    };
}

TEST (RotaryKnob, PictureTurnsWithTheValueAcrossTheSweep)
{
    const auto picture = pointerPicture (100);
    KnobWithLabels k (picture.getData(), (int) picture.getSize(), false);
    k.knob.setSize (100, 100);

    struct Case { double value; double expectedAngle; };
    // The expected angles follow -0.75 pi + 1.5 pi * value / 100; for example 25 gives -0.75 pi +
    // 0.375 pi = -0.375 pi.
    const Case cases[] = {
        { 0.0, -0.75 * pi },   // 7:30
        { 25.0, -0.375 * pi },
        { 50.0, 0.0 },         // upright
        { 75.0, 0.375 * pi },
        { 100.0, 0.75 * pi },  // 4:30
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        k.knob.setValue (c.value, juce::dontSendNotification);
        const auto image = render (k.knob);
        // Inside the arc's ring, so only the picture's dot is bright there.
        EXPECT_NEAR (brightAngle (image, { 50.0f, 50.0f }, 15.0f, 32.0f, 200), c.expectedAngle, 0.05);
    }
}

TEST (RotaryKnob, PictureIsStretchedToTheKnobAndTurnedAboutItsCentre)
{
    // A 100 x 100 picture on a 200 x 120 knob: the picture is stretched, not letterboxed.
    const auto picture = pointerPicture (100);
    KnobWithLabels k (picture.getData(), (int) picture.getSize(), false);
    k.knob.setSize (200, 120);
    k.knob.setValue (50.0, juce::dontSendNotification);

    // Upright at 50, so the dot keeps its quarter-height place: 25 of 100 becomes 30 of 120, at x
    // = 200 / 2.
    const auto image = render (k.knob);
    // Upright: the dot sits at (100, 30), a quarter of the height from the top.
    EXPECT_GT (image.getPixelAt (100, 30).getBrightness(), 0.8f);
    // The knob's centre stays transparent, since the picture has nothing there.
    EXPECT_LT (image.getPixelAt (100, 60).getAlpha(), 10);
}

TEST (RotaryKnob, ValueArcCoversExactlyTheSweptAngles)
{
    // With no picture data, the arc is all that this knob draws.
    KnobWithLabels k (nullptr, 0, false);
    k.knob.setSize (200, 200);
    const juce::Point<float> centre { 100.0f, 100.0f };
    // Arc box margin 18.6, so the arc's outer radius is 81.4.
    const double arcRadius = 80.0;

    struct Case { double value; double angle; bool arcThere; };
    // Radius 80 lies inside the arc's ring; -0.85 pi is before the sweep's start at -0.75 pi, and
    // 0.85 pi is past its end at 0.75 pi.
    const Case cases[] = {
        { 0.0, -0.70 * pi, false },   // nothing at the minimum
        { 50.0, -0.70 * pi, true },
        { 50.0, -0.20 * pi, true },
        { 50.0, 0.10 * pi, false },   // beyond the value
        { 50.0, -0.85 * pi, false },  // before the start
        { 100.0, 0.70 * pi, true },
        { 100.0, 0.85 * pi, false },  // the gap at the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " at " + juce::String (c.angle / pi) + " pi");
        k.knob.setValue (c.value, juce::dontSendNotification);
        const auto pixel = pixelAtPolar (render (k.knob), centre, c.angle, arcRadius);
        if (c.arcThere)
        {
            // An exact ARGB match means a fully covered arc pixel, not a blended edge.
            EXPECT_EQ (pixel.getARGB(), CustomRotarySlider::arcColour.getARGB());
        }
        else
        {
            // Alpha 0: nothing at all is drawn there.
            EXPECT_EQ (pixel.getAlpha(), 0);
        }
    }
}

TEST (RotaryKnob, ThickArcReachesFurtherInwards)
{
    KnobWithLabels k (nullptr, 0, false);
    k.knob.setSize (200, 200);
    k.knob.setValue (50.0, juce::dontSendNotification);
    const juce::Point<float> centre { 100.0f, 100.0f };

    // Outer radius 81.4: the thin arc's inner edge is at 78.1, the thick one's at 73.3.
    struct Case { bool thick; double radius; bool arcThere; };
    // Radius 76 lies between the two inner edges (78.1 and 73.3), so it separates thin from thick;
    // 71.5 is inside both.
    const Case cases[] = {
        { false, 79.5, true }, { false, 76.0, false },
        { true, 79.5, true }, { true, 76.0, true }, { true, 71.5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.thick ? "thick " : "thin ") + juce::String (c.radius));
        // The flag is changed on the same knob between renders, and each render paints it afresh.
        k.knob.thickArc = c.thick;
        // -0.4 pi lies inside the swept range at value 50, which runs from -0.75 pi to 0.
        const auto pixel = pixelAtPolar (render (k.knob), centre, -0.4 * pi, c.radius);
        EXPECT_EQ (pixel.getAlpha(), c.arcThere ? 255 : 0);
    }
}

TEST (RotaryKnob, GlowFadesOutwardsAndAtBothEnds)
{
    KnobWithLabels k (nullptr, 0, false);
    k.knob.setSize (200, 200);
    k.knob.setValue (50.0, juce::dontSendNotification);
    const auto image = render (k.knob);
    const juce::Point<float> centre { 100.0f, 100.0f };
    // The midpoint of the range swept at value 50.
    const double middle = -0.375 * pi;

    // Beyond the arc's outer edge (81.4) the glow reaches about 14.7 px, in the glow's colour.
    const auto near = pixelAtPolar (image, centre, middle, 83.5);
    // The samples lie 2.1, 7.1, 12.1 and 16.1 px beyond the outer edge, so the last one is past
    // the glow's 14.7 px reach.
    const auto mid = pixelAtPolar (image, centre, middle, 88.5);
    const auto far = pixelAtPolar (image, centre, middle, 93.5);
    const auto beyond = pixelAtPolar (image, centre, middle, 97.5);

    EXPECT_GT (near.getAlpha(), mid.getAlpha());
    EXPECT_GT (mid.getAlpha(), far.getAlpha());
    EXPECT_GT (far.getAlpha(), 0);
    EXPECT_EQ (beyond.getAlpha(), 0);
    EXPECT_GT (near.getAlpha(), 80);

    // Un-premultiplied, the glow is the shared yellow.
    const auto hue = near.withAlpha (1.0f);
    // Red and green must be within 12 of glowColour, blue within 20.
    EXPECT_NEAR (hue.getRed(), glowColour.getRed(), 12);
    EXPECT_NEAR (hue.getGreen(), glowColour.getGreen(), 12);
    EXPECT_NEAR (hue.getBlue(), glowColour.getBlue(), 20);

    // The glow's ends fade in over 0.14 rad; just inside the start it is much fainter than in the middle.
    const auto atStart = pixelAtPolar (image, centre, -0.75 * pi + 0.02, 83.5);
    // Value 50 ends at angle 0, so -0.02 is just inside the end.
    const auto atEnd = pixelAtPolar (image, centre, -0.02, 83.5);
    EXPECT_LT (atStart.getAlpha(), near.getAlpha() / 3);
    EXPECT_LT (atEnd.getAlpha(), near.getAlpha() / 3);
    // It is still non-zero 0.02 rad inside the start, so the fade begins at the start of the
    // sweep.
    EXPECT_GT (atStart.getAlpha(), 0);
}

TEST (RotaryKnob, NoGlowOrArcAtTheMinimumButThePictureStillShows)
{
    const auto picture = pointerPicture (100);
    KnobWithLabels k (picture.getData(), (int) picture.getSize(), false);
    k.knob.setSize (100, 100);
    k.knob.setValue (0.0, juce::dontSendNotification);

    const auto image = render (k.knob);
    // The mean over the whole knob: a dot of about 50 px in 10 000 adds an alpha of about 1.3, so
    // any arc or glow would push it past 3.
    const auto outer = meanColour (image, { 0, 0, 100, 100 });
    // Only the 8 px dot: about 0.5 % of the area.
    EXPECT_LT (outer.getAlpha(), 3);
    // At the minimum the dot is still found, pointing at the sweep's start.
    EXPECT_NEAR (brightAngle (image, { 50.0f, 50.0f }, 15.0f, 32.0f, 200), -0.75 * pi, 0.05);
}

TEST (RotaryKnob, UndecodablePictureStillDrawsTheArc)
{
    const char garbage[] = "not a picture at all";
    // sizeof counts the terminating null, so the knob gets every byte of the text.
    KnobWithLabels k (garbage, (int) sizeof (garbage), false);
    k.knob.setSize (200, 200);
    k.knob.setValue (100.0, juce::dontSendNotification);
    const auto image = render (k.knob);
    // At value 100 the sweep covers angle 0, so the arc shows at the top.
    EXPECT_EQ (pixelAtPolar (image, { 100.0f, 100.0f }, 0.0, 80.0).getARGB(), CustomRotarySlider::arcColour.getARGB());
    // A transparent centre shows that no picture was drawn.
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0);
}

TEST (RotaryKnob, BoostTexts)
{
    // Uses the embedded dial and a secondary label, which the boost texts write to.
    KnobWithLabels k (rotarydial_png, rotarydial_png_size, true);
    k.knob.parameterId = "boost";

    struct Case { double value; const char* text; };
    // Values below 0.05 read OFF; other values read a whole percent of at least 1.
    const Case cases[] = {
        { 0.0, "OFF" }, { 0.04, "OFF" }, { 0.05, "1%" }, { 0.5, "1%" }, { 1.4, "1%" },
        { 1.6, "2%" }, { 2.5, "2%" }, { 3.5, "4%" }, { 50.0, "50%" }, { 100.0, "100%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Primary is set to a stale text, so the check shows that valueChanged wrote BOOST.
        k.primary.setText ("stale", juce::dontSendNotification);
        k.knob.setValue (c.value, juce::dontSendNotification);
        // dontSendNotification does not call valueChanged, so it is called by hand.
        k.knob.valueChanged();
        EXPECT_EQ (k.secondary.getText(), juce::String (c.text));
        EXPECT_EQ (k.primary.getText(), juce::String ("BOOST"));
    }
}

TEST (RotaryKnob, GainTexts)
{
    KnobWithLabels k (rotarydial_png, rotarydial_png_size, true);
    // A wider range, so that negative gains are not clamped to 0.
    k.knob.setRange (-20.0, 20.0);

    struct Case { const char* parameterId; double value; const char* text; };
    const Case cases[] = {
        { "output gain", 0.0, "0.0 dB" }, { "output gain", -3.5, "-3.5 dB" },
        { "output gain", -20.0, "-20.0 dB" }, { "input gain", 12.0, "12.0 dB" },
        { "", 7.26, "7.3 dB" },
        { "Boost", 15.0, "15.0 dB" },  // the boost texts are chosen by the exact ID only
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        k.knob.parameterId = c.parameterId;
        // Secondary is preset, so the check shows that non-boost IDs leave it alone.
        k.secondary.setText ("untouched", juce::dontSendNotification);
        k.knob.setValue (c.value, juce::sendNotificationSync);
        k.knob.valueChanged();
        EXPECT_EQ (k.primary.getText(), juce::String (c.text));
        EXPECT_EQ (k.secondary.getText(), juce::String ("untouched"));
    }
}

namespace
{
    /** A knob in its own window, with its two callbacks recorded. */
    struct InteractiveKnob
    {
        // parts comes before knob, so the reference binds to a member that is already built.
        KnobWithLabels parts { rotarydial_png, rotarydial_png_size, false };
        CustomRotarySlider& knob = parts.knob;
        std::vector<std::pair<double, double>> userChanges;
        int resets = 0;

        InteractiveKnob()
        {
            knob.setSize (100, 100);
            // Set before the callbacks are attached, so this change is not recorded.
            knob.setValue (50.0, juce::sendNotificationSync);
            // Double-click or alt-click resets the knob to 0.
            knob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
            knob.onUserChange = [this] (double o, double n) { userChanges.emplace_back (o, n); };
            knob.onReset = [this] { ++resets; };
        }
    };

    const juce::Point<float> knobCentre { 50.0f, 50.0f };
}

TEST (RotaryKnob, OnlyTheUsersHandReportsChanges)
{
    InteractiveKnob k;
    // Opens a window, which needs a display; PeerMouse reports a failure otherwise.
    PeerMouse mouse (k.knob);

    // From elsewhere (the host, an attachment): no report, but the old value follows.
    k.knob.setValue (60.0, juce::sendNotificationSync);
    EXPECT_TRUE (k.userChanges.empty());

    // An upward drag of 40 px in ten steps raises the value.
    mouse.drag (knobCentre, -40.0f);
    ASSERT_FALSE (k.userChanges.empty());
    // The first reported old value is the host's 60, so old values follow changes that were not
    // reported.
    EXPECT_DOUBLE_EQ (k.userChanges.front().first, 60.0);
    // The reports chain together: each old value is the previous new value.
    for (size_t i = 1; i < k.userChanges.size(); ++i)
        EXPECT_DOUBLE_EQ (k.userChanges[i].first, k.userChanges[i - 1].second);
    EXPECT_DOUBLE_EQ (k.userChanges.back().second, k.knob.getValue());
    EXPECT_GT (k.knob.getValue(), 60.0);

    k.userChanges.clear();
    // One wheel step gives exactly one report.
    mouse.wheel (knobCentre, 0.5f);
    ASSERT_EQ (k.userChanges.size(), 1u);
    EXPECT_GT (k.userChanges[0].second, k.userChanges[0].first);

    // After the wheel step, changes are no longer the user's.
    k.knob.setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (k.userChanges.size(), 1u);
    // Neither dragging nor the wheel counts as a reset.
    EXPECT_EQ (k.resets, 0);
}

TEST (RotaryKnob, ResetGestures)
{
    struct Case
    {
        const char* name;
        bool resetEnabled;
        bool enabled;
        juce::ModifierKeys keys;
        bool doubleClick;
        bool expectReset;
    };
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // Each gesture is tried with reset on, with reset off and with the knob disabled; alt with
    // shift is not a reset gesture.
    const Case cases[] = {
        { "alt click", true, true, alt, false, true },
        { "double click", true, true, {}, true, true },
        { "alt+shift click", true, true, alt.withFlags (juce::ModifierKeys::shiftModifier), false, false },
        { "plain click", true, true, {}, false, false },
        { "alt click, reset off", false, true, alt, false, false },
        { "double click, reset off", false, true, {}, true, false },
        { "alt click, disabled", true, false, alt, false, false },
        { "double click, disabled", true, false, {}, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh knob for each case, so the count starts at 0 and the value at 50.
        InteractiveKnob k;
        k.knob.setDoubleClickReturnValue (c.resetEnabled, 0.0, juce::ModifierKeys::altModifier);
        k.knob.setEnabled (c.enabled);
        PeerMouse mouse (k.knob);

        // The double-click depends on PeerMouse's 30 ms event spacing.
        if (c.doubleClick)
            mouse.doubleClick (knobCentre);
        else
            mouse.click (knobCentre, c.keys);

        EXPECT_EQ (k.resets, c.expectReset ? 1 : 0);
        // A click without a drag leaves the value at 50.
        EXPECT_DOUBLE_EQ (k.knob.getValue(), c.expectReset ? 0.0 : 50.0);
    }
}

TEST (RotaryKnob, DragGoesUnboundedUnlessAltAloneIsHeld)
{
    using MK = juce::ModifierKeys;
    struct Case { const char* name; int keys; bool enabled; bool unbounded; };
    const Case cases[] = {
        { "no modifier", 0, true, true },
        { "shift", MK::shiftModifier, true, true },
        { "ctrl", MK::ctrlModifier, true, true },
        { "alt and shift", MK::altModifier | MK::shiftModifier, true, true },
        { "alt alone", MK::altModifier, true, false },
        { "disabled", 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InteractiveKnob k;
        k.knob.setEnabled (c.enabled);
        PeerMouse mouse (k.knob);
        // The main mouse source, which PeerMouse's events drive.
        const auto& source = juce::Desktop::getInstance().getMainMouseSource();

        mouse.press (knobCentre, MK (c.keys));
        mouse.dragTo (knobCentre.translated (0.0f, -10.0f), MK (c.keys));
        EXPECT_EQ (source.isUnboundedMouseMovementEnabled(), c.unbounded);
        mouse.dragTo (knobCentre.translated (0.0f, -20.0f), MK (c.keys));
        EXPECT_EQ (source.isUnboundedMouseMovementEnabled(), c.unbounded);

        mouse.release (knobCentre.translated (0.0f, -20.0f), MK (c.keys));
        // Whatever the modifiers, unbounded movement is off after the release.
        EXPECT_FALSE (source.isUnboundedMouseMovementEnabled());
    }
}

TEST (RotaryKnob, DisabledInsideADisabledParentNeitherDragsNorResets)
{
    // The knob itself stays enabled; only its parent is disabled.
    juce::Component parent;
    parent.setSize (100, 100);
    InteractiveKnob k;
    parent.addAndMakeVisible (k.knob);
    parent.setEnabled (false);
    // The window holds the parent, so events reach the knob through it.
    PeerMouse mouse (parent);

    mouse.drag (knobCentre, -40.0f);
    mouse.doubleClick (knobCentre);
    mouse.click (knobCentre, juce::ModifierKeys (juce::ModifierKeys::altModifier));

    EXPECT_DOUBLE_EQ (k.knob.getValue(), 50.0);
    EXPECT_EQ (k.resets, 0);
    EXPECT_TRUE (k.userChanges.empty());
}
