/*
 * Tests the central panel as a user and a host meet it: each test builds a processor and its panel
 * through PanelFixture, reaches the panel's eight children by stacking order through
 * CentralPanelChildren, and drives them with PeerMouse presses or with host-style parameter
 * changes. Results are read back from bounds, fonts, label properties, rendered pixels, raw
 * parameter values and the begin/value/end traffic a ParameterLog records. Most tests build a
 * fresh fixture per case, so every case starts from the parameters' defaults, such as boost at 50%
 * and both gains at 0.0 dB.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CentralComponents.h"
#include "CentralPanelChildren.h"
#include "EditorTestSupport.h"
#include "EmbeddedResources.h"
#include "EqAudioProcessor.h"
#include "PeerMouse.h"

using namespace EditorTestSupport;

namespace
{
    using Children = CentralPanelChildren;

    /** Records the begin/value/end traffic of one parameter as the host would see it. */
    struct ParameterLog : juce::AudioProcessorParameter::Listener
    {
        // Held by reference: a log must be destroyed before the processor that owns the parameter,
        // which declaring it after the fixture in each test ensures.
        juce::RangedAudioParameter& parameter;
        std::vector<std::string> events;

        explicit ParameterLog (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
        ~ParameterLog() override { parameter.removeListener (this); }

        void parameterValueChanged (int, float value) override
        {
            // The listener receives the normalised 0..1 value; converting it back gives the
            // parameter's own units, so engaged turning off reads "value 0.0" and a boost of 73.4
            // would read "value 73.4".
            events.push_back ("value " + juce::String (parameter.convertFrom0to1 (value), 1).toStdString());
        }

        // Called from the parameter's begin and end of a gesture, so a single click or drag should
        // show as exactly one "begin" ... "end" pair around its values.
        void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
    };

    /** A processor with the panel built for it at 980 x 980 (scale 1). */
    struct PanelFixture
    {
        EqAudioProcessor processor;
        std::unique_ptr<CentralComponents> panel;

        // The scale goes into the processor before the panel is built, because the panel takes its
        // sizeFactor from there (ScaleComesFromTheProcessor checks this); the side is 980 times
        // the scale, so 0.5 gives a 490 x 490 panel.
        explicit PanelFixture (double scale = 1.0)
        {
            processor.editorScale = scale;
            panel = std::make_unique<CentralComponents> (processor, processor.parameters);
            const int size = (int) (980.0 * scale);
            panel->setSize (size, size);
        }

        // Dereferences without a check: the id must name an existing parameter.
        juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

        void setFromHost (const char* id, float value)
        {
            auto& p = parameter (id);
            // Sets the value without any gesture, as host automation does, so a ParameterLog sees
            // only a "value" event from it.
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        // The raw value is in the parameter's own range (boost 0..100, gains in dB), not
        // normalised.
        float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    };

    // Panel coordinates at scale 1: the input knob's bounds (316, 97, 55, 55) put its centre at
    // 316 + 27.5 = 343.5, 97 + 27.5 = 124.5, and likewise 614 + 27.5 = 641.5 for the output knob;
    // the caption and footswitch points fall inside the title's and engage button's bounds.
    const juce::Point<float> onBoostKnob { 490.0f, 330.0f };  // above the plate's texts
    const juce::Point<float> onInputKnob { 343.5f, 124.5f };
    const juce::Point<float> onOutputKnob { 641.5f, 124.5f };
    const juce::Point<float> onCaption { 490.0f, 487.0f };
    const juce::Point<float> onFootswitch { 490.0f, 778.0f };
    // Held with a click, this modifier asks a knob to reset, as the reset tests use it.
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

    using Events = std::vector<std::string>;
}

TEST (CentralPanel, LayoutAtTheThreeScales)
{
    // Expected rectangles are listed in stacking order; 735 and 490 are 980 scaled by 0.75 and
    // 0.5.
    struct Case { int size; std::vector<juce::Rectangle<int>> expected; };
    // outputValue, inputValue, boost, input, output, engage, title, boostValue
    const Case cases[] = {
        { 980, { { 607, 151, 69, 30 }, { 309, 151, 69, 30 }, { 242, 254, 496, 500 }, { 316, 97, 55, 55 },
                 { 614, 97, 55, 55 }, { 438, 745, 105, 66 }, { 392, 455, 196, 64 }, { 392, 518, 196, 40 } } },
        { 735, { { 455, 113, 52, 22 }, { 232, 113, 52, 22 }, { 182, 190, 372, 375 }, { 237, 73, 41, 41 },
                 { 460, 73, 41, 41 }, { 328, 559, 79, 50 }, { 294, 341, 147, 48 }, { 294, 388, 147, 30 } } },
        { 490, { { 304, 76, 34, 15 }, { 154, 76, 34, 15 }, { 121, 127, 248, 250 }, { 158, 48, 28, 28 },
                 { 307, 48, 28, 28 }, { 219, 372, 52, 33 }, { 196, 228, 98, 32 }, { 196, 259, 98, 20 } } },
    };

    // One fixture serves all three sizes, so its editor scale stays 1 and only the width changes
    // the layout.
    PanelFixture f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        f.panel->setSize (c.size, c.size);
        f.panel->resized();  // a second layout must not change the stacking either
        Children kids (*f.panel);
        ASSERT_TRUE (kids.complete());
        // Lined up with the expected rectangles, so child i is compared with rectangle i.
        const juce::Component* order[] = { kids.outputValue, kids.inputValue, kids.boost, kids.input,
                                           kids.output, kids.engage, kids.title, kids.boostValue };
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (order[i]->getBounds(), c.expected[i]) << "child " << i;
    }
}

TEST (CentralPanel, TextStylesFollowTheScale)
{
    struct Case
    {
        double sizeFactor;
        int width;
        float captionPoints, valuePoints, smallHeight, shadow, captionBaseline, valueBaseline;
    };
    // The plate's text sizes follow the width (47.3 x 735 / 980 = 35.475), the small labels'
    // height the scale (15 x 0.75 = 11.25); the last case separates the two.
    const Case cases[] = {
        { 1.0, 980, 47.3f, 29.2f, 15.0f, 4.0f, 52.2f, 28.6f },
        { 0.75, 735, 35.475f, 21.9f, 11.25f, 3.0f, 39.4f, 21.95f },
        { 0.5, 490, 23.65f, 14.6f, 7.5f, 2.0f, 25.6f, 14.3f },
        // The plate's texts follow the width, the small ones the editor's scale.
        { 1.0, 490, 23.65f, 14.6f, 15.0f, 2.0f, 25.6f, 14.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sizeFactor) + " at " + juce::String (c.width));
        PanelFixture f;
        f.panel->sizeFactor = c.sizeFactor;
        // The fixture already sized the panel to 980, and setting the same size again would not
        // lay it out anew, so the extra pixel forces a layout after sizeFactor changed.
        f.panel->setSize (c.width + 1, c.width + 1);
        f.panel->setSize (c.width, c.width);
        Children kids (*f.panel);
        ASSERT_TRUE (kids.complete());

        const auto captionFont = kids.title->getFont();
        EXPECT_EQ (captionFont.getTypefaceName(), juce::String ("Impact"));
        EXPECT_NEAR (captionFont.getHeightInPoints(), c.captionPoints, 0.01f);
        EXPECT_FLOAT_EQ (captionFont.getHorizontalScale(), 0.9f);
        EXPECT_NEAR (kids.boostValue->getFont().getHeightInPoints(), c.valuePoints, 0.01f);
        EXPECT_FLOAT_EQ (kids.boostValue->getFont().getHorizontalScale(), 0.94f);

        // The labels carry their shadow offset and baseline as component properties, which the
        // panel's drawing reads.
        for (auto* label : { kids.title, kids.boostValue })
            EXPECT_NEAR ((double) label->getProperties()["shadowDistance"], c.shadow, 1e-5);
        EXPECT_NEAR ((double) kids.title->getProperties()["baseline"], c.captionBaseline, 0.1);
        EXPECT_NEAR ((double) kids.boostValue->getProperties()["baseline"], c.valueBaseline, 0.1);

        for (auto* label : { kids.inputValue, kids.outputValue })
        {
            EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.smallHeight);
            EXPECT_EQ (label->getFont().getStyleFlags(), juce::Font::plain);
        }
    }
}

TEST (CentralPanel, CaptionIsDrawnOnItsBaselineWithAShadow)
{
    PanelFixture f;
    Children kids (*f.panel);
    ASSERT_TRUE (kids.complete());
    // The title is rendered alone, so y is measured from the label's top.
    const auto image = render (*kids.title);

    // The caption's white capitals end on the baseline, 52.2 px below the label's top.
    int lowestWhite = -1, lowestShadow = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Nearly opaque, near-white pixels are the letters; opaque, near-black ones the
            // shadow, whose lowest row lies the 4 px shadow distance below the baseline (52 + 4 =
            // 56).
            if (c.getAlpha() > 200 && c.getBrightness() > 0.9f)
                lowestWhite = y;
            if (c.getAlpha() > 100 && c.getBrightness() < 0.1f)
                lowestShadow = y;
        }
    EXPECT_NEAR (lowestWhite, 52, 1);
    EXPECT_NEAR (lowestShadow, 56, 1);
    EXPECT_EQ (kids.title->getText(), juce::String ("BOOST"));
}

TEST (CentralPanel, TextsFollowTheParameters)
{
    PanelFixture f;
    Children kids (*f.panel);
    ASSERT_TRUE (kids.complete());

    EXPECT_EQ (kids.boostValue->getText(), juce::String ("50%"));
    EXPECT_EQ (kids.inputValue->getText(), juce::String ("0.0 dB"));
    EXPECT_EQ (kids.outputValue->getText(), juce::String ("0.0 dB"));

    struct Case { const char* id; float value; juce::Label* label; const char* text; };
    const Case cases[] = {
        { "boost", 0.0f, kids.boostValue, "OFF" },
        { "boost", 73.4f, kids.boostValue, "73%" },
        { "input gain", -3.5f, kids.inputValue, "-3.5 dB" },
        { "output gain", -20.0f, kids.outputValue, "-20.0 dB" },
        { "output gain", 12.0f, kids.outputValue, "12.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        f.setFromHost (c.id, c.value);
        EXPECT_EQ (c.label->getText(), juce::String (c.text));
    }
}

TEST (CentralPanel, BoostPointerFollowsTheParameter)
{
    PanelFixture f;
    Children kids (*f.panel);
    ASSERT_TRUE (kids.complete());

    struct Case { float boost; double angle; };
    // Angles in multiples of pi, clockwise from straight up: the pointer sweeps from -135 degrees
    // at 0 through upright at 50 to +135 degrees at 100.
    const Case cases[] = { { 0.0f, -0.75 }, { 50.0f, 0.0 }, { 100.0f, 0.75 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.boost);
        f.setFromHost ("boost", c.boost);
        const auto image = render (*kids.boost);
        // The pointer's bright stripe, between the cap's centre and the arc.
        double sx = 0, sy = 0;
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // The +0.5 samples each pixel's centre; 248, 250 is the centre of the knob's 496 x
                // 500 bounds.
                const float dx = (float) x + 0.5f - 248.0f, dy = (float) y + 0.5f - 250.0f;
                const float d = std::hypot (dx, dy);
                const auto p = image.getPixelAt (x, y);
                // Only bright pixels in the ring between 70 and 150 px count, leaving out the cap
                // and the arc; their summed offset points along the pointer.
                if (d > 70.0f && d < 150.0f && p.getAlpha() > 200 && p.getBrightness() > 0.75f)
                {
                    sx += dx; sy += dy; ++count;
                }
            }
        ASSERT_GT (count, 20);
        // With y growing downwards, atan2(sx, -sy) is 0 for a pointer straight up and positive
        // clockwise; requiring over 20 pixels first keeps a missing stripe from giving a random
        // angle.
        EXPECT_NEAR (std::atan2 (sx, -sy), c.angle * juce::MathConstants<double>::pi, 0.05);
    }
}

TEST (CentralPanel, FootswitchShowsItsStateAndAClickTogglesEngaged)
{
    const auto expected = [] (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    };
    // When engaged the footswitch shows the bypass-off picture, and the bypass-on one when
    // bypassed.
    const auto engagedPicture = expected (buttonbypassoff_png, buttonbypassoff_png_size);
    const auto bypassedPicture = expected (buttonbypasson_png, buttonbypasson_png_size);

    PanelFixture f;
    Children kids (*f.panel);
    ASSERT_TRUE (kids.complete());
    PeerMouse mouse (*f.panel);

    const auto matches = [&] (const juce::Image& picture)
    {
        const auto shown = render (*kids.engage);
        int worst = 0;
        // 105 x 66 is the engage button's size at scale 1; a match allows at most 2 levels of
        // difference in any channel of any pixel.
        for (int y = 0; y < 66; ++y)
            for (int x = 0; x < 105; ++x)
            {
                const auto a = shown.getPixelAt (x, y), b = picture.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            }
        return worst <= 2;
    };

    EXPECT_TRUE (f.value ("engaged") > 0.5f);
    EXPECT_TRUE (matches (engagedPicture));
    EXPECT_FALSE (matches (bypassedPicture));

    // Made after the first checks, so only the click's traffic is recorded: one gesture turning
    // engaged to 0.
    ParameterLog log (f.parameter ("engaged"));
    mouse.click (onFootswitch);
    EXPECT_EQ (log.events, (Events { "begin", "value 0.0", "end" }));
    EXPECT_TRUE (matches (bypassedPicture));

    mouse.click (onFootswitch);
    EXPECT_TRUE (f.value ("engaged") > 0.5f);
    EXPECT_TRUE (matches (engagedPicture));

    // The host's changes show too.
    f.setFromHost ("engaged", 0.0f);
    EXPECT_TRUE (matches (bypassedPicture));
}

TEST (CentralPanel, RaisingBoostByHandEngagesABypassedPedalOnce)
{
    PanelFixture f;
    f.setFromHost ("engaged", 0.0f);
    PeerMouse mouse (*f.panel);
    ParameterLog engaged (f.parameter ("engaged"));
    ParameterLog boost (f.parameter ("boost"));

    // A negative dy drags upwards, which raises the boost from its default of 50.
    mouse.drag (onBoostKnob, -60.0f);

    EXPECT_GT (f.value ("boost"), 55.0f);
    // Engaging is one whole gesture on its own parameter, even though the drag sends many boost
    // values.
    EXPECT_EQ (engaged.events, (Events { "begin", "value 1.0", "end" }));
    ASSERT_GE (boost.events.size(), 3u);
    EXPECT_EQ (boost.events.front(), "begin");
    EXPECT_EQ (boost.events.back(), "end");
}

TEST (CentralPanel, OnlyAHandRaisingBoostEngages)
{
    struct Case { const char* name; std::function<void (PanelFixture&, PeerMouse&)> act; Events expected; };
    // Of these, only the wheel by hand engages; lowering boost, host or restored-state changes,
    // and a drag that lands on the caption must leave engaged alone.
    const std::vector<Case> cases = {
        { "drag down", [] (PanelFixture&, PeerMouse& m) { m.drag (onBoostKnob, 60.0f); }, {} },
        { "host raises boost", [] (PanelFixture& f, PeerMouse&) { f.setFromHost ("boost", 90.0f); }, {} },
        { "restored state raises boost", [] (PanelFixture& f, PeerMouse&)
          {
              auto state = f.processor.parameters.copyState();
              // Edits a copy of the state tree and restores it whole, as loading a project would,
              // rather than setting the parameter.
              state.getChildWithProperty ("id", "boost").setProperty ("value", 95.0, nullptr);
              f.processor.parameters.replaceState (state);
          }, {} },
        { "wheel up", [] (PanelFixture&, PeerMouse& m) { m.wheel (onBoostKnob, 0.5f); }, { "begin", "value 1.0", "end" } },
        { "drag on the caption", [] (PanelFixture&, PeerMouse& m) { m.drag (onCaption, -60.0f); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelFixture f;
        f.setFromHost ("engaged", 0.0f);
        PeerMouse mouse (*f.panel);
        ParameterLog engaged (f.parameter ("engaged"));
        c.act (f, mouse);
        EXPECT_EQ (engaged.events, c.expected);
    }
}

TEST (CentralPanel, PressOnTheCaptionDoesNotTurnTheBoostKnob)
{
    PanelFixture f;
    PeerMouse mouse (*f.panel);
    // The caption lies over the boost knob's bounds; neither a drag nor a double-click on it may
    // reach the knob, whose double-click would reset it to 0.
    mouse.drag (onCaption, -60.0f);
    mouse.doubleClick (onCaption);
    EXPECT_FLOAT_EQ (f.value ("boost"), 50.0f);
}

TEST (CentralPanel, ResetGestures)
{
    struct Case
    {
        const char* name;
        const char* id;
        juce::Point<float> where;
        bool doubleClick;
        bool engagedBefore;
        Events engagedEvents;
    };
    // Resetting boost to 0 disengages an engaged pedal as one gesture and leaves a bypassed one
    // alone; resetting a gain never touches engaged.
    const Case cases[] = {
        { "double-click boost, engaged", "boost", onBoostKnob, true, true, { "begin", "value 0.0", "end" } },
        { "alt-click boost, engaged", "boost", onBoostKnob, false, true, { "begin", "value 0.0", "end" } },
        { "double-click boost, bypassed", "boost", onBoostKnob, true, false, {} },
        { "alt-click boost, bypassed", "boost", onBoostKnob, false, false, {} },
        { "double-click input gain", "input gain", onInputKnob, true, true, {} },
        { "alt-click output gain", "output gain", onOutputKnob, false, true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelFixture f;
        // Starting from 7 makes a reset to 0 visible for every parameter; engaged is set after it,
        // so the boost change cannot leave it in another state.
        f.setFromHost (c.id, 7.0f);
        f.setFromHost ("engaged", c.engagedBefore ? 1.0f : 0.0f);
        PeerMouse mouse (*f.panel);
        ParameterLog engaged (f.parameter ("engaged"));
        ParameterLog reset (f.parameter (c.id));

        if (c.doubleClick)
            mouse.doubleClick (c.where);
        else
            mouse.click (c.where, alt);

        // A reset goes to 0, which is not the boost's default of 50.
        EXPECT_FLOAT_EQ (f.value (c.id), 0.0f);
        EXPECT_EQ (engaged.events, c.engagedEvents);
        // Whatever values the reset sends, its traffic must close with the end of a gesture.
        ASSERT_FALSE (reset.events.empty());
        EXPECT_EQ (reset.events.back(), "end");
    }
}

TEST (CentralPanel, PressesBesideASmallKnobReachIt)
{
    // Input knob at (316, 97, 55, 55), output knob at (614, 97, 55, 55); nothing else near.
    struct Case { float x; const char* resetId; };
    // The small knobs accept presses up to 10 px outside their bounds: the input knob's left edge
    // is at 316, so 306 reaches it and 305 does not; its last column is 370, so 380 is the tenth
    // beyond it.
    const Case cases[] = {
        { 311.0f, "input gain" },   // 5 px left of its left edge
        { 306.0f, "input gain" },   // 10 px
        { 305.0f, nullptr },        // 11 px
        { 380.0f, "input gain" },   // the tenth column right of its right edge
        { 381.0f, nullptr },
        { 604.0f, "output gain" },
        { 603.0f, nullptr },
        { 678.0f, "output gain" },
        { 679.0f, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        PanelFixture f;
        f.setFromHost ("input gain", 6.0f);
        f.setFromHost ("output gain", 6.0f);
        PeerMouse mouse (*f.panel);
        // y 124 is the knobs' middle row; the alt-click resets whichever knob it reaches to 0.
        mouse.click ({ c.x, 124.0f }, alt);

        for (const char* id : { "input gain", "output gain" })
            EXPECT_FLOAT_EQ (f.value (id), (c.resetId != nullptr && std::string (c.resetId) == id) ? 0.0f : 6.0f) << id;
    }
}

TEST (CentralPanel, DraggingBesideASmallKnobTurnsItAsOneGesture)
{
    PanelFixture f;
    PeerMouse mouse (*f.panel);
    ParameterLog input (f.parameter ("input gain"));

    // Starting 4.5 px left of the input knob's bounds, inside its extended reach; the whole drag
    // must count as one gesture with a single "begin".
    mouse.drag ({ 311.5f, 124.5f }, -50.0f);

    EXPECT_GT (f.value ("input gain"), 1.0f);
    ASSERT_GE (input.events.size(), 3u);
    EXPECT_EQ (input.events.front(), "begin");
    EXPECT_EQ (input.events.back(), "end");
    EXPECT_EQ (std::count (input.events.begin(), input.events.end(), "begin"), 1);
}

TEST (CentralPanel, DraggingTheKnobsMovesTheirParameters)
{
    struct Case { const char* id; juce::Point<float> where; float dy; bool up; };
    const Case cases[] = {
        { "boost", onBoostKnob, -40.0f, true },
        { "boost", onBoostKnob, 40.0f, false },
        { "input gain", onInputKnob, -40.0f, true },
        { "output gain", onOutputKnob, 40.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        PanelFixture f;
        const float before = f.value (c.id);
        PeerMouse mouse (*f.panel);
        // Upward (negative dy) drags raise a knob, downward ones lower it.
        mouse.drag (c.where, c.dy);
        if (c.up)
            EXPECT_GT (f.value (c.id), before);
        else
            EXPECT_LT (f.value (c.id), before);
    }
}

TEST (CentralPanel, ScaleComesFromTheProcessor)
{
    PanelFixture f (0.5);
    EXPECT_DOUBLE_EQ (f.panel->sizeFactor, 0.5);
    Children kids (*f.panel);
    ASSERT_TRUE (kids.complete());
    // 7.5 is the small labels' height of 15 at scale 1, halved.
    EXPECT_FLOAT_EQ (kids.inputValue->getFont().getHeight(), 7.5f);
}
