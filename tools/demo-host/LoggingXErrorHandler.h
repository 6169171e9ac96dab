#pragma once

/** A console host installs no X error handler of its own, and Xlib's default
    one ends the process on the first error. On an X server without a window
    manager some atoms that a plug-in's windowing code asks for are missing, so
    the host logs X errors to stderr instead and carries on. */
void installLoggingXErrorHandler();
