#include "JuceHostedKelvaro.h"

// A render farm, a headless session or a plug-in scanner opens the editor where no X display
// can be reached; JUCE's hosting already creates a view to answer hasEditor(). The test entry
// that runs this without a display is declared beside the host tests' targets.
TEST (JuceHostedEditor, OpensResizesAndClosesWithoutAWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("KELVARO_EXPECT_NO_DISPLAY", {}).isNotEmpty())
    {
        ASSERT_EQ (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "this run was meant to have no display";
    }

    auto plugin = openPreparedKelvaro();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (735, 735));

        // Dragging the window's edge asks the view, which keeps its own size.
        window->setBoundsConstrained ({ 0, 0, 1000, 600 });
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (735, 735));
    }

    EXPECT_TRUE (plugin->hasEditor());
}
