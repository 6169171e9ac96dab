#include "EditorTestSupport.h"
#include "OpenEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>

using EditorTestSupport::closeEditor;
using EditorTestSupport::meanColour;
using EditorTestSupport::openEditor;
using EditorTestSupport::pumpMessages;
using EditorTestSupport::render;

// A render farm, a headless session or a plug-in scanner may build the editor where no X display
// can be reached. These tests also run in a test entry of their own with DISPLAY unset (see the
// CMake file); with a display they must pass just the same.
TEST (EditorWithoutDisplay, BuildsLaysOutScalesPaintsAndCloses)
{
    if (juce::SystemStats::getEnvironmentVariable ("KELVARO_EXPECT_NO_DISPLAY", {}).isNotEmpty())
    {
        ASSERT_EQ (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "this run was meant to have no display";
    }

    struct Case
    {
        double scale;
        int size, sizeAfterClick;
        juce::Rectangle<int> settings;
    };
    const Case cases[] = {
        { 0.75, 735, 490, { 10, 691, 42, 41 } },
        { 1.0, 980, 735, { 14, 922, 56, 55 } },
        { 0.5, 490, 980, { 7, 461, 28, 28 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        EqAudioProcessor processor;
        processor.editorScale = c.scale;
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (c.size, c.size));
        EXPECT_EQ (editor->settingsButton.getBounds(), c.settings);

        // A host may give the view any size it likes.
        editor->setSize (300, 200);
        EXPECT_EQ (editor->resizeButton.getBounds(), juce::Rectangle<int> (280, 188, 17, 11));
        EXPECT_EQ (editor->settingsButton.getBounds(), juce::Rectangle<int> (4, 188, 17, 11));

        // The scale cycle resizes, lays out and repaints.
        editor->resizeButton.triggerClick();
        pumpMessages (50);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (c.sizeAfterClick, c.sizeAfterClick));

        // The unprepared processor reads 0 dB, so the timer has lit the input clip light by now.
        const auto image = render (*editor);
        ASSERT_EQ (image.getWidth(), c.sizeAfterClick);
        const auto clip = meanColour (image, editor->inputClip.getBounds());
        EXPECT_GT (clip.getRed(), 200);
        EXPECT_LT (clip.getGreen(), 40);

        closeEditor (processor, editor);
    }
}
