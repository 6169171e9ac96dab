#include "KelvaroSdkHost.h"

#include "LoggingXErrorHandler.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    installLoggingXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new KelvaroSdkHost());
    return RUN_ALL_TESTS();
}
