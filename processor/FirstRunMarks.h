#pragma once

#include <atomic>

/** Whether the standalone application's first-run step has muted the input and
    asked for small buffers for this state. Saved with the state as the
    properties "muteInputInitialized" and "bufferSizeInitialized", read back by
    a restore; kept apart from the live state tree so that the editor, which
    sets them on the message thread, never writes that tree while the host
    saves or restores it on another thread. */
struct FirstRunMarks
{
    std::atomic<bool> muteInputInitialized { false };
    std::atomic<bool> bufferSizeInitialized { false };
};
