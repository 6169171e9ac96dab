#include "LoggingXErrorHandler.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    installLoggingXErrorHandler();

    // JUCE's VST3 hosting insists on the message thread; the tests run on it.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
