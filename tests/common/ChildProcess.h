#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/** How work run in a child process ended. Hostile input runs in a child so
    that a crash or an endless loop fails one case and names it, instead of
    taking the whole test program down or stalling the suite. */
struct ChildOutcome
{
    int exitCode = -1; // the child's exit code, when it exited
    int signal = 0;    // the signal that ended it, when one did

    bool exitedWith (int code) const noexcept { return signal == 0 && exitCode == code; }

    std::string describe() const
    {
        if (signal == SIGALRM)
            return "hung (stopped by its alarm)";
        if (signal != 0)
            return std::string ("killed by signal ") + std::to_string (signal) + " (" + strsignal (signal) + ")";
        return "exited with " + std::to_string (exitCode);
    }
};

/** Runs work in a forked child and waits for it. With a non-zero
    alarmSeconds the child is ended by SIGALRM once that time is up, so a hang
    shows as a failure of its own. The child leaves through _exit with work's
    result, so nothing of the parent's test framework runs in it. */
inline ChildOutcome runInChild (const std::function<int()>& work, unsigned alarmSeconds)
{
    const auto pid = fork();

    if (pid < 0)
        return { -1, 0 };

    if (pid == 0)
    {
        alarm (alarmSeconds);
        _exit (work());
    }

    int status = 0;

    while (waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return { -1, 0 };

    if (WIFSIGNALED (status))
        return { -1, WTERMSIG (status) };

    return { WEXITSTATUS (status), 0 };
}

/** The address space this process holds now (VmSize), in bytes. */
inline rlim_t addressSpaceInUse()
{
    std::ifstream status ("/proc/self/status");
    std::string key;

    while (status >> key)
    {
        if (key == "VmSize:")
        {
            rlim_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }

        status.ignore (1 << 16, '\n');
    }

    return 0;
}

/** Lets this process take at most `headroomBytes` more address space than it
    holds now: an allocation beyond that fails (std::bad_alloc, or a report
    under a sanitizer) instead of growing the machine's memory. */
inline void limitAddressSpaceToCurrentPlus (rlim_t headroomBytes)
{
    const rlim_t limit = addressSpaceInUse() + headroomBytes;
    const rlimit addressSpace { limit, limit };
    setrlimit (RLIMIT_AS, &addressSpace);
}
