/*
 * Tests for DialTextLookAndFeel, which draws a label's text on a baseline taken from the label's
 * "baseline" property, centred horizontally, with an optional dark shadow below it. Each test
 * builds a DialLabel, renders it to an image and measures where the visible pixels fall with
 * inkBounds. Empty or edited labels are expected to fall back to the ordinary label drawing, which
 * the last test tells apart by its background fill.
 */
#include <gtest/gtest.h>

#include "DialTextLookAndFeel.h"
#include "EditorTestSupport.h"

using namespace EditorTestSupport;

namespace
{
    // Owns its look-and-feel next to the label, so every test gets a label drawn only by
    // DialTextLookAndFeel, at a fixed 24-point font.
    struct DialLabel
    {
        // Declared before the label, so it exists when the constructor hands its address to the
        // label.
        DialTextLookAndFeel lookAndFeel;
        juce::Label label;

        DialLabel (const juce::String& text, int width, int height)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (juce::Font (juce::FontOptions (24.0f)));
            label.setSize (width, height);
            label.setLookAndFeel (&lookAndFeel);
        }

        // Detaches the look-and-feel before the members are destroyed, so the label never points
        // at a look-and-feel that has gone.
        ~DialLabel() { label.setLookAndFeel (nullptr); }
    };

    /** Rows and columns that hold any visible pixel. */
    juce::Rectangle<int> inkBounds (const juce::Image& image, int minAlpha = 40)
    {
        // Starts with an inverted box (left past the right edge, right at -1), so any pixel found
        // shrinks it to fit and right stays -1 when none is found.
        int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
                {
                    left = juce::jmin (left, x); right = juce::jmax (right, x);
                    top = juce::jmin (top, y); bottom = juce::jmax (bottom, y);
                }
        // The +1 turns the last inked row and column into exclusive edges: a single pixel at (5,
        // 7) gives the rectangle (5, 7, 1, 1); no ink gives an empty rectangle.
        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }
}

TEST (DialText, TextStandsOnTheLabelsBaseline)
{
    // Capitals without descenders end on the baseline.
    struct Case { const char* name; juce::var baseline; int expectedBottom; };
    // Without the property the baseline sits at 0.8 of the 40-pixel height, so 32; a fractional
    // 28.6 is expected to round to 29, with one pixel of tolerance.
    const Case cases[] = {
        { "no property: 0.8 of the height", juce::var(), 32 },
        { "property 20", juce::var (20.0), 20 },
        { "property 28.6", juce::var (28.6), 29 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DialLabel d ("OFF", 120, 40);
        if (! c.baseline.isVoid())
            d.label.getProperties().set ("baseline", c.baseline);

        // The alpha threshold of 100 ignores faint antialiased edges that would push the bottom
        // one row lower.
        const auto ink = inkBounds (render (d.label), 100);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_NEAR (ink.getBottom(), c.expectedBottom, 1);
    }
}

TEST (DialText, CentredHorizontallyWhateverTheJustification)
{
    const juce::Justification justifications[] = {
        juce::Justification::centredBottom, juce::Justification::centred,
        juce::Justification::topLeft, juce::Justification::bottomRight,
    };

    juce::Image reference;
    for (auto j : justifications)
    {
        SCOPED_TRACE (j.getFlags());
        DialLabel d ("OHO", 150, 40);
        d.label.setJustificationType (j);
        const auto image = render (d.label);
        const auto ink = inkBounds (image);
        // Equal blank margins on both sides (within 2 pixels) mean the ink is centred whatever
        // justification the label asks for.
        EXPECT_NEAR (ink.getX(), 150 - ink.getRight(), 2);

        // The first render becomes the reference; every later justification must match it pixel
        // for pixel.
        if (reference.isNull())
            reference = image;
        else
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 150; ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getARGB(), reference.getPixelAt (x, y).getARGB());
    }
}

TEST (DialText, BlanksTakePartInTheCentring)
{
    DialLabel plain ("OO", 150, 40);
    DialLabel trailing ("OO      ", 150, 40);
    const auto a = inkBounds (render (plain.label));
    const auto b = inkBounds (render (trailing.label));
    // The trailing blanks widen the box being centred, so the ink moves left.
    EXPECT_LT (b.getX(), a.getX() - 5);
}

TEST (DialText, TooWideTextStaysWholeAndOverhangsBothSides)
{
    // Ten W's at 24 points are far wider than 60 pixels, so centred text spills past both edges.
    DialLabel d ("WWWWWWWWWW", 60, 40);
    const auto image = render (d.label);
    // Cut by the label's edges on both sides, equally: both edge columns carry ink.
    const auto ink = inkBounds (image);
    // Ink in column 0 and column 59 (right edge 60, exclusive) shows the text reaches past both
    // sides.
    EXPECT_EQ (ink.getX(), 0);
    EXPECT_EQ (ink.getRight(), 60);

    // The wrapped or shortened forms would leave ink on a second line or an ellipsis gap.
    EXPECT_LT (ink.getHeight(), 24);
}

TEST (DialText, ShadowIsADarkCopyShiftedStraightDown)
{
    struct Case { const char* name; juce::var distance; bool shadow; };
    const Case cases[] = {
        { "none", juce::var(), false },
        { "zero", juce::var (0.0), false },
        { "negative", juce::var (-3.0), false },
        { "four", juce::var (4.0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DialLabel d ("III", 120, 40);
        // A baseline of 30 puts the text's bottom at row 30, so rows 31 to 33 can only hold a
        // shadow.
        d.label.getProperties().set ("baseline", 30.0);
        if (! c.distance.isVoid())
            d.label.getProperties().set ("shadowDistance", c.distance);

        const auto image = render (d.label);
        const auto ink = inkBounds (image, 100);
        // The text itself is white, as the default scheme has it.
        const auto textPixel = image.getPixelAt (ink.getCentreX(), 20);

        // Below the baseline, where only the shadow can be.
        const auto below = meanColour (image, { ink.getX(), 31, ink.getWidth(), 3 });

        if (c.shadow)
        {
            // A distance of 4 moves the shadow's bottom to 30 + 4 = 34; zero and negative
            // distances are expected to draw no shadow at all.
            EXPECT_EQ (ink.getBottom(), 34);
            EXPECT_GT (below.getAlpha(), 40);
            EXPECT_LT (below.getRed(), 10);
            // Where the shadow is fully covered it has the shadow's alpha.
            int darkest = 0;
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                darkest = juce::jmax (darkest, (int) image.getPixelAt (x, 32).getAlpha());
            // The row 32 pixel with the highest alpha lies wholly inside the shadow, so its alpha
            // should be the shadow colour's own alpha.
            EXPECT_NEAR (darkest, DialTextLookAndFeel::textShadowColour.getAlpha(), 2);
        }
        else
        {
            // With no shadow the ink ends on the baseline and nothing at all is drawn below it.
            EXPECT_EQ (ink.getBottom(), 30);
            EXPECT_EQ (below.getAlpha(), 0);
        }

        EXPECT_EQ (textPixel.getARGB(), 0xffffffffu);
    }
}

TEST (DialText, EmptyOrEditedLabelsFallBackToTheOrdinaryDrawing)
{
    // Only the ordinary drawing fills the label's background colour.
    struct Case { const char* name; const char* text; bool editing; bool ordinary; };
    const Case cases[] = {
        { "text", "BOOST", false, false },
        { "empty", "", false, true },
        { "being edited", "BOOST", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DialLabel d (c.text, 120, 40);
        d.label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
        // The label must be editable for showEditor to open its text editor.
        d.label.setEditable (true);
        if (c.editing)
            d.label.showEditor();
        ASSERT_EQ (d.label.isBeingEdited(), c.editing);

        // drawLabel is called directly on a fully transparent image, so any colour in the corner
        // can only come from the drawing itself.
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        {
            juce::Graphics g (image);
            d.lookAndFeel.drawLabel (g, d.label);
        }
        const auto corner = image.getPixelAt (1, 1);
        // Red at (1, 1) shows the ordinary drawing filled the background; the dial drawing leaves
        // the corner transparent.
        EXPECT_EQ (corner.getARGB(), c.ordinary ? juce::Colours::red.getARGB() : 0u);
    }
}
