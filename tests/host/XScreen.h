#pragma once

#include <cstdint>
#include <vector>

// What a person sees and does at the X server: the pixels of a screen area, embedded plug-in
// windows included (a snapshot of the host's own window misses them), and a left click sent to a
// window. Kept apart from JUCE because the X headers' macros clash with its names.
namespace tindrel::host::xscreen
{
// The screen position of a window's top-left corner; false without a display or window.
bool origin (unsigned long window, int& x, int& y);

// The pixels (0xRRGGBB) of an area of the screen, row by row; empty without a display.
std::vector<uint32_t> grab (int x, int y, int width, int height);

// A press and release of the left button at (x, y) of `window`, as the server delivers a click.
bool click (unsigned long window, int x, int y);

// The left button pressed at (x, y) of `window`, and released there, each on its own: a person's
// press held while the plug-in goes on working. Made by the server's input test extension, so the
// server counts the button as down and grabs the pointer for the window pressed, as for a real
// hand on the mouse; every press wants its release, or the button stays down for what follows.
bool press (unsigned long window, int x, int y);
bool release (unsigned long window, int x, int y);

// A key press and release for each character of `text` (letters, digits and spaces), as the
// server delivers typing to `window`, which must hold the keyboard focus.
bool type (unsigned long window, const char* text);

// A window of its own on the screen, such as a dialog a plug-in opens beside its editor: the
// first shown child of the root window whose name (WM_NAME) is `title`, with the screen area it
// covers; false when none is shown.
struct TopLevel
{
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
bool findTopLevel (const char* title, TopLevel& found);

// A left click at the screen point (x, y), sent to the innermost window shown there, as the
// server routes a person's click: what lies on top at that point takes it.
bool clickAt (int x, int y);
}
