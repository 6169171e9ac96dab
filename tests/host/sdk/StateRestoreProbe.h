#pragma once

#include <string>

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

/** The child mode for whole component states, as a host hands back what it
    saved: given this flag, a state file, a report file and a stream habit
    (ScriptedStream), it restores a known state with the host's bypass on, then
    the file's bytes through IComponent::setState from a stream with that
    habit, allowing the instance 64 MiB of address space beyond what it holds,
    all under the alarm. It writes what the instance then saves to the report,
    "<presetName> <boost> <bypass on|off|unknown>", behind refusedMark when
    setState or setComponentState did not answer kResultOk, and exits with 0;
    2 when no instance could be made or the known state did not restore. */
constexpr const char* componentStateProbeFlag = "--restore-component-state-from";
constexpr const char* refusedMark = "refused: ";

int runComponentStateProbe (const char* stateFile, const char* reportFile, const char* habit);

/** The known state that probe restores first: HostileStateChunks::knownState()
    behind the wrapper's trailer with the bypass on. */
std::string knownComponentState();
