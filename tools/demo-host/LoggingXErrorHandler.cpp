/*
 * Replaces Xlib's default error handler, which ends the process, with one that prints each error's
 * text and request codes to stderr and lets the program continue.
 */
#include "LoggingXErrorHandler.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int logXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error ignored: %s (request %d.%d)\n", text,
                  static_cast<int> (event->request_code), static_cast<int> (event->minor_code));
    return 0;
}
} // namespace

void installLoggingXErrorHandler()
{
    XSetErrorHandler (logXError);
}
