#pragma once

// Included only by the test host's X sources, never beside JUCE: the X headers' macros clash
// with its names.
#include <X11/Xlib.h>

namespace tindrel::host
{
// A connection of its own to the display the tests run on, closed on destruction.
struct XConnection
{
    XConnection() : display (XOpenDisplay (nullptr)) {}
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    XConnection (const XConnection&) = delete;
    XConnection& operator= (const XConnection&) = delete;

    Display* display;
};
}
