#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "ClipIndicator.h"
#include "EditorTestSupport.h"
#include "HorizontalMeter.h"

using EditorTestSupport::meanColour;
using EditorTestSupport::pumpMessages;
using EditorTestSupport::render;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    /** Height of the white bar in pixels, partial coverage of its top row included. */
    float measuredBarHeight (const juce::Image& image)
    {
        const auto x = image.getWidth() / 2;
        float height = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            height += image.getPixelAt (x, y).getBrightness();
        return height;
    }

    bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40 && c.getAlpha() == 255; }
    bool isBlack (juce::Colour c) { return c.getRed() < 40 && c.getGreen() < 40 && c.getBlue() < 40 && c.getAlpha() == 255; }

    bool looksLit (Gui::clipIndicator& light)
    {
        const auto image = render (light);
        return isRed (meanColour (image, image.getBounds()));
    }

    std::unique_ptr<Gui::clipIndicator> makeLight (int width = 8, int height = 5)
    {
        auto light = std::make_unique<Gui::clipIndicator>();
        light->setSize (width, height);
        return light;
    }

    void click (Gui::clipIndicator& light)
    {
        const juce::Point<float> centre { light.getWidth() / 2.0f, light.getHeight() / 2.0f };
        const auto now = juce::Time::getCurrentTime();
        light.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                           juce::ModifierKeys::leftButtonModifier,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation,
                                           juce::MouseInputSource::defaultRotation,
                                           juce::MouseInputSource::defaultTiltX,
                                           juce::MouseInputSource::defaultTiltY,
                                           &light, &light, now, centre, now, 1, false));
    }
}

TEST (LevelMeter, BarStandsOnTheBottomEdgeAtTheLevelsHeight)
{
    struct Case { float level; float expectedHeight; };
    const Case cases[] = {
        { -60.0f,   0.0f },   // a new meter's level
        { -100.0f,  0.0f },   // the processor's floor: the bar would be negative
        { -30.0f,  30.0f },
        { 0.0f,    60.0f },
        { -59.5f,   0.5f },   // fractional top edge drawn with partial coverage
        { 6.0f,    66.0f },
        { 20.0f,   66.0f },   // limited to the meter's height
        { notANumber,      0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.level).toStdString());
        Gui::HorizontalMeter meter;
        meter.setSize (6, 66);
        meter.level = c.level;
        const auto image = render (meter);

        EXPECT_NEAR (measuredBarHeight (image), c.expectedHeight, 0.05f);

        // Background black and opaque everywhere the bar is not, bar pure white.
        const auto wholeRows = static_cast<int> (c.expectedHeight);
        if (wholeRows < 66)
        {
            EXPECT_EQ (meanColour (image, { 0, 0, 6, 66 - static_cast<int> (std::ceil (c.expectedHeight)) }),
                       juce::Colour (0xff000000));
        }
        if (wholeRows > 0)
        {
            EXPECT_EQ (meanColour (image, { 0, 66 - wholeRows, 6, wholeRows }), juce::Colour (0xffffffff));
        }
    }
}

TEST (LevelMeter, NewMeterShowsOnlyItsBackground)
{
    Gui::HorizontalMeter meter;
    meter.setSize (4, 34);
    EXPECT_EQ (meter.level, -60.0f);
    const auto image = render (meter);
    EXPECT_EQ (meanColour (image, image.getBounds()), juce::Colour (0xff000000));
}

TEST (ClipLight, LevelsAtOrAboveZeroLightItAndLowerOnesChangeNothing)
{
    struct Case { const char* name; bool startLit; float level; bool expectLit; bool expectClipping; };
    const Case cases[] = {
        { "just below 0 leaves dark",  false, -0.01f, false, false },
        { "just below 0 leaves lit",   true,  -0.01f, true,  false },
        { "floor leaves lit",          true,  -100.0f, true, false },
        { "0 dB lights",               false, 0.0f,   true,  true  },
        { "-0 dB counts as 0 dB",      false, -0.0f,  true,  true  },
        { "over lights",               false, 3.0f,   true,  true  },
        { "NaN leaves dark",           false, notANumber,    false, false },
        { "NaN leaves lit",            true,  notANumber,    true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto light = makeLight();
        EXPECT_FALSE (looksLit (*light));
        EXPECT_TRUE (isBlack (meanColour (render (*light), light->getLocalBounds())));

        if (c.startLit)
            light->setClip (1.0f);

        light->setClip (c.level);
        EXPECT_EQ (light->isClipping(), c.expectClipping);
        EXPECT_EQ (light->isLit(), c.expectLit);
        EXPECT_EQ (looksLit (*light), c.expectLit);
    }
}

TEST (ClipLight, PaintsAtMostItsTopTwentyPixels)
{
    auto light = makeLight (6, 30);
    light->setClip (0.0f);
    const auto image = render (*light);

    EXPECT_EQ (meanColour (image, { 0, 0, 6, 20 }), juce::Colour (0xffff0000));
    EXPECT_EQ (meanColour (image, { 0, 20, 6, 10 }).getAlpha(), 0);
}

TEST (ClipLight, ClickDarkensALitLightAndLeavesADarkOneDark)
{
    auto light = makeLight();
    light->setClip (0.5f);
    ASSERT_TRUE (looksLit (*light));

    click (*light);
    EXPECT_FALSE (light->isLit());
    EXPECT_FALSE (looksLit (*light));

    click (*light);
    EXPECT_FALSE (light->isLit());
    EXPECT_FALSE (looksLit (*light));

    // A later over lights it again: the click does not disable the light.
    light->setClip (0.0f);
    EXPECT_TRUE (looksLit (*light));
}

TEST (ClipLight, DarkensFiveSecondsAfterTheLastOverAndATimeoutOfAClosedLightTouchesNothing)
{
    auto light = makeLight();
    auto clickedAndRelit = makeLight();

    // A light whose editor closes while its timeout is pending. It lives in storage that outlives
    // it, so a timeout that still reached it would show as a changed byte rather than as a write
    // to freed memory that a release build may survive unnoticed.
    alignas (Gui::clipIndicator) std::array<unsigned char, sizeof (Gui::clipIndicator)> closedLightStorage {};
    auto* closedWithEditor = new (closedLightStorage.data()) Gui::clipIndicator();
    closedWithEditor->setSize (8, 5);

    light->setClip (0.0f);
    closedWithEditor->setClip (0.0f);
    clickedAndRelit->setClip (0.0f);
    click (*clickedAndRelit);
    EXPECT_TRUE (closedWithEditor->isLit());
    closedWithEditor->~clipIndicator();
    const auto closedLightBytes = closedLightStorage;

    pumpMessages (1000);
    light->setClip (2.0f);      // a second over one second later: the light now waits for this one
    light->setClip (-20.0f);
    clickedAndRelit->setClip (0.0f);

    pumpMessages (3500);        // 4.5 s after the first over
    EXPECT_TRUE (looksLit (*light));

    pumpMessages (1000);        // 5.5 s: the first over's timeout has fired and left both lit
    EXPECT_TRUE (light->isLit());
    EXPECT_TRUE (looksLit (*light));
    EXPECT_TRUE (looksLit (*clickedAndRelit));

    pumpMessages (1000);        // 6.5 s: 5 s after the last over
    EXPECT_FALSE (light->isLit());
    EXPECT_FALSE (looksLit (*light));
    EXPECT_FALSE (looksLit (*clickedAndRelit));

    EXPECT_TRUE (closedLightStorage == closedLightBytes) << "a timeout reached a light that was gone";
}
