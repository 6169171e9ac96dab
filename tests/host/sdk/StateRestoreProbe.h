#pragma once

/** The test program's child mode for hostile state chunks: given this flag and
    a file, it loads the bundle, makes one instance, gives it a known state,
    restores the chunk held in the file through IComponent::setState and exits
    with 0 when the instance's saved state is what it was before, 1 when the
    restore changed it and 2 when the instance could not be made. The restore
    runs under an alarm, so an endless loop ends the child with SIGALRM. Run in
    a child, a crash or a hang fails one case instead of the whole test run. */
constexpr const char* stateRestoreProbeFlag = "--restore-state-from";

int runStateRestoreProbe (const char* chunkFile);

/** The child mode for chunks that must restore: given this flag, a file and
    the "boost" value the chunk must give, it restores the chunk into one
    instance, restores what that instance saves into a second one and exits
    with 0 when the first restored the chunk (its preset name "Accepted" and
    that "boost") and the second saves what the first saved; 1 otherwise, 2
    when no instance could be made. Under the same alarm. */
constexpr const char* stateRoundTripProbeFlag = "--round-trip-state-from";

int runStateRoundTripProbe (const char* chunkFile, const char* expectedBoost);
