/*
 * One executable serves as both the test runner and the probe children. A recognised flag with
 * exactly its argument count runs that probe and returns its exit code. Any other command line
 * runs GoogleTest with the shared host environment.
 */
#include "KelvaroSdkHost.h"
#include "StateRestoreProbe.h"

#include "LoggingXErrorHandler.h"

#include <gtest/gtest.h>

#include <string>

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == stateRestoreProbeFlag)
        return runStateRestoreProbe (argv[2]);

    if (argc == 4 && std::string (argv[1]) == stateRoundTripProbeFlag)
        return runStateRoundTripProbe (argv[2], argv[3]);

    if (argc == 5 && std::string (argv[1]) == componentStateProbeFlag)
        return runComponentStateProbe (argv[2], argv[3], argv[4]);

    installLoggingXErrorHandler();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new KelvaroSdkHost());
    return RUN_ALL_TESTS();
}
