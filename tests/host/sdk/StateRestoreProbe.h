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
