#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "LoggingXErrorHandler.h"

int main (int argc, char** argv)
{
    // The tests run on the message thread, with windows on a virtual display
    // that has no window manager.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    installLoggingXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
