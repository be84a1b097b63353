#pragma once

#include <string>
#include <vector>

// A drag source that speaks the X drag-and-drop protocol (XDND, version 3) from its own X connection, the
// way a file manager does: it owns the XdndSelection, sends enter, position and drop to the
// target window and answers the target's request for the file list ("text/uri-list").
// Kept apart from JUCE because the X headers' macros clash with its names.
namespace tindrel::host::xdnd
{
struct Result
{
    bool accepted = false;   // the target's status said it would take the drop
    bool served = false;     // the target asked for the file list and got it
    bool finished = false;   // the target said it was done with the drop
    std::string error;
};

// The deepest window at or below `top` that announces XdndAware: the plug-in's own window inside
// the host's. 0 when there is none or no display.
unsigned long findDropWindow (unsigned long top);

// Drags `paths` (absolute file paths) over the target to the point (x, y) of the target window,
// drops them there and waits up to timeoutMs for the target to finish. The caller keeps the
// target's message loop running meanwhile (this runs on its own thread).
Result dropFiles (unsigned long target, int x, int y, const std::vector<std::string>& paths, int timeoutMs);
}
