/*
 * Tests for the plug-in editor's window: its size and its children's bounds at each scale, the
 * resize button that cycles the scale and saves it in the processor's state, the meters and clip
 * lights fed by the editor's timer, the painted artwork, and how a restored state's scale reaches
 * an open editor. The full size is 980 pixels square and every scale multiplies it, so 0.75 gives
 * 735 and 0.5 gives 490. Each test opens the editor with openEditor and ends with closeEditor, and
 * runs the message loop with pumpMessages wherever the code under test acts through posted
 * messages or timers.
 */
#include "EditorTestSupport.h"
#include "EmbeddedResources.h"
#include "EqAudioProcessor.h"
#include "EqAudioProcessorEditor.h"
#include "OpenEditor.h"
#include "../common/SavedState.h"

#include <gtest/gtest.h>

#include <thread>

using EditorTestSupport::closeEditor;
using EditorTestSupport::openEditor;
using EditorTestSupport::pumpMessages;
using EditorTestSupport::render;

namespace
{
    // triggerClick only posts the click as a message; the 20 ms pump lets the handler run before
    // the caller checks the result.
    void clickResize (EqAudioProcessorEditor& editor)
    {
        editor.resizeButton.triggerClick();
        pumpMessages (20);
    }
}

TEST (EditorWindow, OpensAtTheProcessorsScale)
{
    struct Case
    {
        double scale;
        int size;
    };
    // The width, height and central panel bounds are all 980 times the processor's scale, e.g.
    // 0.75 × 980 = 735.
    for (const auto& c : { Case { 0.75, 735 }, Case { 1.0, 980 }, Case { 0.5, 490 } })
    {
        EqAudioProcessor processor;
        processor.editorScale = c.scale;
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.size);
        EXPECT_EQ (editor->getHeight(), c.size);
        EXPECT_EQ (editor->centralComponents.getBounds(), juce::Rectangle<int> (0, 0, c.size, c.size));
        closeEditor (processor, editor);
    }
}

TEST (EditorWindow, ChildrenSitOnTheDesignSquare)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        double scale;
        R inputMeter, inputClip, outputMeter, outputClip, resize, settings;
    };
    // The 0.75 and 0.5 rows are the 1.0 row scaled and rounded, e.g. the input meter's x of 300
    // becomes 225 and 150.
    const Case cases[] = {
        { 1.0, { 300, 114, 4, 34 }, { 300, 103, 4, 5 }, { 678, 114, 4, 34 }, { 678, 103, 4, 5 }, { 914, 922, 56, 55 }, { 14, 922, 56, 55 } },
        { 0.75, { 225, 86, 3, 26 }, { 225, 77, 3, 4 }, { 508, 86, 3, 26 }, { 508, 77, 3, 4 }, { 686, 691, 42, 41 }, { 10, 691, 42, 41 } },
        { 0.5, { 150, 57, 2, 17 }, { 150, 52, 2, 2 }, { 339, 57, 2, 17 }, { 339, 52, 2, 2 }, { 457, 461, 28, 28 }, { 7, 461, 28, 28 } },
    };

    for (const auto& c : cases)
    {
        EqAudioProcessor processor;
        processor.editorScale = c.scale;
        auto editor = openEditor (processor);
        EXPECT_EQ (editor->inputMeter.getBounds(), c.inputMeter) << c.scale;
        EXPECT_EQ (editor->inputClip.getBounds(), c.inputClip) << c.scale;
        EXPECT_EQ (editor->outputMeter.getBounds(), c.outputMeter) << c.scale;
        EXPECT_EQ (editor->outputClip.getBounds(), c.outputClip) << c.scale;
        EXPECT_EQ (editor->resizeButton.getBounds(), c.resize) << c.scale;
        // Outside a standalone application the settings button is laid out but never shown;
        // it still takes its proportions of the editor, not of a parent it does not have.
        EXPECT_EQ (editor->settingsButton.getBounds(), c.settings) << c.scale;
        EXPECT_EQ (editor->settingsButton.getParentComponent(), nullptr);
        // Index 0 puts the central panel first among the children, so it is painted beneath every
        // other child.
        EXPECT_EQ (editor->getIndexOfChildComponent (&editor->centralComponents), 0);
        closeEditor (processor, editor);
    }
}

TEST (EditorWindow, ResizeButtonCyclesTheScaleAndRemembersIt)
{
    EqAudioProcessor processor;
    auto editor = openEditor (processor);

    // A fresh processor opens at 0.75, so the clicks go 0.75 to 0.5, 1.0 and back to 0.75; each
    // step must reach the window, the processor, the central panel and the saved state alike.
    for (const auto& [scale, size] : { std::pair { 0.5, 490 }, std::pair { 1.0, 980 }, std::pair { 0.75, 735 } })
    {
        clickResize (*editor);
        EXPECT_EQ (editor->getWidth(), size);
        EXPECT_EQ (editor->getHeight(), size);
        EXPECT_DOUBLE_EQ (processor.editorScale.load(), scale);
        EXPECT_DOUBLE_EQ (editor->centralComponents.sizeFactor, scale);
        EXPECT_DOUBLE_EQ (static_cast<double> (savedStateTree (processor).getProperty ("size")), scale);
    }
    closeEditor (processor, editor);
}

TEST (EditorWindow, ScaleThresholdsDecideForAnyValue)
{
    struct Case
    {
        double from, to;
    };
    // An off-grid scale is taken as the nearest of 0.5, 0.75 and 1.0, the exact midpoints 0.625
    // and 0.875 counting as the lower one, and then moved one step along the cycle: 0.9 counts as
    // 1.0 and goes to 0.75, 0.7 as 0.75 and goes to 0.5, 0.625 as 0.5 and goes to 1.0.
    const Case cases[] = { { 0.9, 0.75 }, { 0.7, 0.5 }, { 0.6, 1.0 }, { 0.625, 1.0 }, { 0.875, 0.5 } };

    EqAudioProcessor processor;
    auto editor = openEditor (processor);
    for (const auto& c : cases)
    {
        // Writes the editor's scale directly, bypassing the processor, so only the click's own
        // rounding decides the result.
        editor->scale = c.from;
        clickResize (*editor);
        EXPECT_DOUBLE_EQ (editor->scale, c.to) << c.from;
    }
    closeEditor (processor, editor);
}

TEST (EditorWindow, TimerFeedsTheMetersFromTheProcessor)
{
    EqAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.25f * (float) std::sin (0.1 * i));
    juce::MidiBuffer midi;
    // One processed block gives the processor readings for the editor's timer to copy.
    processor.processBlock (buffer, midi);

    auto editor = openEditor (processor);
    // 60 ms of dispatch lets the editor's timer tick at least once and copy the readings into the
    // meters.
    pumpMessages (60);
    EXPECT_FLOAT_EQ (editor->inputMeter.level, processor.getInputLevelDb());
    EXPECT_FLOAT_EQ (editor->outputMeter.level, processor.getOutputLevelDb());
    closeEditor (processor, editor);
}

TEST (EditorWindow, PaintsTheArtworkUnderTheControls)
{
    EqAudioProcessor processor;
    processor.editorScale = 1.0;
    auto editor = openEditor (processor);
    const auto image = render (*editor);
    ASSERT_EQ (image.getWidth(), 980);

    const auto background = juce::ImageCache::getFromMemory (background_png, background_png_size);
    // The enclosure's corner, where no control sits, is the background artwork itself.
    const auto corner = juce::Rectangle<int> (120, 860, 40, 20);
    const auto expected = EditorTestSupport::meanColour (background, corner);
    const auto shown = EditorTestSupport::meanColour (image, corner);
    EXPECT_NEAR (shown.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (shown.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (shown.getBlue(), expected.getBlue(), 3);

    // A yellow glow rings the input knob's base, just outside it (the editor's own
    // painting, under the knob that the central panel draws on top).
    const auto yellowness = [] (const juce::Image& picture)
    {
        double sum = 0.0;
        int count = 0;
        const juce::Point<float> centre { 343.5f, 125.0f };
        for (int y = 85; y < 165; ++y)
            for (int x = 303; x < 384; ++x)
            {
                const auto distance = centre.getDistanceFrom ({ (float) x, (float) y });
                // Only pixels in a ring between radius 29.5 and 34 around the knob's centre count,
                // which is just outside the knob.
                if (distance < 29.5f || distance > 34.0f)
                    continue;
                const auto c = picture.getPixelAt (x, y);
                // Red plus green minus twice the blue is high for yellow and near zero for grey.
                sum += c.getRed() + c.getGreen() - 2.0 * c.getBlue();
                ++count;
            }
        return sum / count;
    };
    // Painting only the editor's own paint into a blank image leaves out the children, so the knob
    // cannot cover the glow being measured.
    juce::Image ownPaint (juce::Image::ARGB, 980, 980, true);
    {
        juce::Graphics g (ownPaint);
        editor->paint (g);
    }
    // The glow has to raise the ring's yellowness by more than 3 above what the bare artwork
    // already has.
    EXPECT_GT (yellowness (ownPaint), yellowness (background) + 3.0)
        << yellowness (ownPaint) << " vs " << yellowness (background);
    closeEditor (processor, editor);
}

TEST (EditorWindow, ResizeButtonShowsItsHoverPicture)
{
    EqAudioProcessor processor;
    processor.editorScale = 1.0;
    auto editor = openEditor (processor);
    auto& button = editor->resizeButton;

    const auto normal = render (button);
    // A hand-built MouseEvent is passed straight to mouseEnter, so no real pointer is needed to
    // reach the hover state.
    button.mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, &button, &button, juce::Time(), {}, juce::Time(), 1, false));
    const auto hovered = render (button);
    EXPECT_TRUE (button.isHovered());

    int differing = 0;
    for (int y = 0; y < normal.getHeight(); ++y)
        for (int x = 0; x < normal.getWidth(); ++x)
            differing += normal.getPixelAt (x, y) != hovered.getPixelAt (x, y) ? 1 : 0;
    // More than 50 differing pixels show a picture changed, not just a stray antialiased pixel.
    EXPECT_GT (differing, 50);
    closeEditor (processor, editor);
}

TEST (EditorWindow, RestoredScaleReachesAnOpenEditor)
{
    EqAudioProcessor source;
    // The source saves scale 1.0, while each receiving processor starts at the default 0.75, so a
    // width of 980 shows the restored scale arrived.
    source.parameters.state.setProperty ("size", 1.0, nullptr);
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);

    // On the message thread the window changes before the restore returns.
    {
        EqAudioProcessor processor;
        auto editor = openEditor (processor);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (editor->getWidth(), 980);
        closeEditor (processor, editor);
    }

    // From a host thread it changes later, on the message thread.
    {
        EqAudioProcessor processor;
        auto editor = openEditor (processor);
        // Restored off the message thread, the change is left for the message thread: the width is
        // still 735 after the join and reaches 980 only once messages are pumped.
        std::thread host ([&] { processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
        host.join();
        EXPECT_EQ (editor->getWidth(), 735);
        pumpMessages (50);
        EXPECT_EQ (editor->getWidth(), 980);
        closeEditor (processor, editor);
    }
}

// A DAW preset or a fresh instance's state carries no size: it restores the
// default scale, and the open editor, a newly opened one and the next save all
// show it, whichever thread the host restores on.
TEST (EditorWindow, AStateWithoutASizeBringsEveryViewOfTheScaleToTheDefault)
{
    EqAudioProcessor fresh;
    juce::MemoryBlock withoutSize;
    fresh.getStateInformation (withoutSize);
    // Reads the chunk as UTF-8 text from its ninth byte, leaving off the last byte, and checks
    // that a fresh state holds no size attribute.
    ASSERT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (withoutSize.getData()) + 8,
                                          (int) withoutSize.getSize() - 9).contains ("size="));

    for (const auto onHostThread : { false, true })
    {
        EqAudioProcessor processor;
        auto editor = openEditor (processor);
        // Clicks until the window is at full size, at most three clicks for the three-step cycle,
        // so the restore has a scale to bring back.
        for (int click = 0; click < 3 && editor->getWidth() != 980; ++click)
            clickResize (*editor);
        ASSERT_EQ (editor->getWidth(), 980);

        if (onHostThread)
            std::thread ([&] { processor.setStateInformation (withoutSize.getData(), (int) withoutSize.getSize()); }).join();
        else
            processor.setStateInformation (withoutSize.getData(), (int) withoutSize.getSize());
        pumpMessages (50);

        // A state without a size must bring the open editor back to the default 735 on either
        // thread, and a reopened editor and the next save must show 0.75 too.
        EXPECT_EQ (editor->getWidth(), 735) << (onHostThread ? "host thread" : "message thread");
        closeEditor (processor, editor);

        auto reopened = openEditor (processor);
        EXPECT_EQ (reopened->getWidth(), 735);
        closeEditor (processor, reopened);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                         .contains ("size=\"0.75\""));
    }
}

TEST (EditorWindow, ClipLightsStayLitThroughASustainedOverAndDarkenFiveSecondsAfterIt)
{
    // Before its first preparation the processor reads 0 dB on both sides, so the editor's own
    // timer feeds both lights an over on every tick for as long as the test waits.
    EqAudioProcessor processor;
    processor.editorScale = 1.0;
    auto editor = openEditor (processor);
    ASSERT_FLOAT_EQ (processor.getInputLevelDb(), 0.0f);

    // A light counts as lit only when its mean colour is strongly red.
    const auto lightShowsRed = [] (Gui::clipIndicator& light)
    {
        const auto image = render (light);
        const auto c = EditorTestSupport::meanColour (image, image.getBounds());
        return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40;
    };

    // Look at the lights at moments that fall anywhere between two ticks.
    const auto heldFrom = juce::Time::getMillisecondCounterHiRes();
    int looks = 0, darkInput = 0, darkOutput = 0;
    while (juce::Time::getMillisecondCounterHiRes() - heldFrom < 12000.0)
    {
        // Pumping for 37, 50, 63, 76 and 89 ms in turn makes the looks fall at shifting moments
        // between two timer ticks.
        pumpMessages (37 + 13 * (looks % 5));
        ++looks;
        darkInput += lightShowsRed (editor->inputClip) ? 0 : 1;
        darkOutput += lightShowsRed (editor->outputClip) ? 0 : 1;
    }
    // Twelve seconds of looks, more than twice the five-second hold, with not one dark look shows
    // the lights stay lit through the whole over.
    EXPECT_EQ (darkInput, 0) << "of " << looks << " looks in 12 s";
    EXPECT_EQ (darkOutput, 0) << "of " << looks << " looks in 12 s";

    // Preparation puts both readings at the -100 dB floor: the over ends before this call.
    const auto overEnded = juce::Time::getMillisecondCounterHiRes();
    processor.prepareToPlay (48000.0, 512);

    // Pumps until the given time after the over's end, or not at all if that moment has already
    // passed.
    const auto pumpUntil = [overEnded] (double millisecondsAfterTheOver)
    {
        const auto left = overEnded + millisecondsAfterTheOver - juce::Time::getMillisecondCounterHiRes();
        pumpMessages (juce::jmax (0, static_cast<int> (left)));
    };

    // At 4.5 s the five-second hold has not run out, so both lights are still lit.
    pumpUntil (4500.0);
    EXPECT_TRUE (lightShowsRed (editor->inputClip));
    EXPECT_TRUE (lightShowsRed (editor->outputClip));

    // By 5.6 s the hold has run out, allowing for the timer's tick, so both lights are dark.
    pumpUntil (5600.0);
    EXPECT_FALSE (lightShowsRed (editor->inputClip));
    EXPECT_FALSE (lightShowsRed (editor->outputClip));
    closeEditor (processor, editor);
}
