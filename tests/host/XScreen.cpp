/*
 * Drives the test display as a person would, each function opening its own connection and closing
 * it on return, so no state is shared between calls. grab reads the root window, so whatever shows
 * at that area, embedded child windows included, is captured. click and type build events and send
 * them straight to a window, while press and release go through the XTest extension, which the
 * server treats as real input with pointer grabs. findTopLevel and clickAt walk the window tree
 * from the root to find what a title or a screen point names. Each sending function flushes or
 * syncs before its connection closes.
 */
#include "XScreen.h"
#include "XConnection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace tindrel::host::xscreen
{
namespace
{
// A sent event gets no fields filled in by the server, so it carries both window-local and root
// coordinates; with propagate True it climbs to an ancestor that selects the mask when `w` selects
// none.
bool sendButton (Display* d, Window w, int type, int x, int y, int rootX, int rootY, unsigned int state)
{
    XEvent e {};
    e.xbutton.type = type;
    e.xbutton.display = d;
    e.xbutton.window = w;
    e.xbutton.root = DefaultRootWindow (d);
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = rootX;
    e.xbutton.y_root = rootY;
    e.xbutton.state = state;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    return XSendEvent (d, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e) != 0;
}
}

// Maps the window's (0, 0) into root coordinates; false when the translation fails.
bool origin (unsigned long window, int& x, int& y)
{
    XConnection c;
    Window child = 0;
    return c.display != nullptr
        && XTranslateCoordinates (c.display, (Window) window, DefaultRootWindow (c.display), 0, 0, &x, &y, &child);
}

std::vector<uint32_t> grab (int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    XConnection c;
    if (c.display == nullptr || width <= 0 || height <= 0)
        return pixels;
    // Reads from the root rather than from the window, so what lies on top at that area is what is
    // returned.
    auto* image = XGetImage (c.display, DefaultRootWindow (c.display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) width * (size_t) height);
    // Row by row, then column, so pixel (column, row) sits at row * width + column: in a 10-wide
    // area, (2, 1) is at index 12. The mask keeps the low 24 bits, e.g. 0xff336699 becomes
    // 0x336699.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back ((uint32_t) (XGetPixel (image, column, row) & 0xffffffu));
    XDestroyImage (image);
    return pixels;
}

bool type (unsigned long window, const char* text)
{
    XConnection c;
    if (c.display == nullptr || text == nullptr)
        return false;
    bool sent = true;
    for (const char* ch = text; *ch != 0; ++ch)
    {
        // Latin-1 characters, the space included, are their own keysyms; upper case is the key of
        // lower case with Shift.
        const auto sym = (KeySym) (unsigned char) *ch;
        const auto code = XKeysymToKeycode (c.display, sym);
        // A character with no key on the current keyboard map ends the typing with false, and the
        // characters after it are not sent.
        if (code == 0)
            return false;
        // Only the ASCII letters 'A' to 'Z' get Shift; every other character goes with no
        // modifier.
        const unsigned int state = (*ch >= 'A' && *ch <= 'Z') ? ShiftMask : 0;
        for (const int type : { KeyPress, KeyRelease })
        {
            XEvent e {};
            e.xkey.type = type;
            e.xkey.display = c.display;
            e.xkey.window = (Window) window;
            e.xkey.root = DefaultRootWindow (c.display);
            e.xkey.time = CurrentTime;
            e.xkey.state = state;
            e.xkey.keycode = code;
            e.xkey.same_screen = True;
            // One failed send makes the result false, but the remaining keys are still sent.
            sent = XSendEvent (c.display, (Window) window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e) != 0 && sent;
        }
    }
    XFlush (c.display);
    return sent;
}

bool click (unsigned long window, int x, int y)
{
    XConnection c;
    if (c.display == nullptr)
        return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The root coordinates only fill the event's x_root and y_root. The warp moves the real
    // pointer to the point, so the pointer position agrees with the event.
    XTranslateCoordinates (c.display, (Window) window, DefaultRootWindow (c.display), x, y, &rootX, &rootY, &child);
    XWarpPointer (c.display, None, (Window) window, 0, 0, 0, 0, x, y);
    // The release carries Button1Mask because the button is down until that moment, as a real
    // release reports. With &&, no release is sent when the press fails.
    const bool sent = sendButton (c.display, (Window) window, ButtonPress, x, y, rootX, rootY, 0)
                   && sendButton (c.display, (Window) window, ButtonRelease, x, y, rootX, rootY, Button1Mask);
    XFlush (c.display);
    return sent;
}

namespace
{
// The pointer moved to (x, y) of `window`, and the left button put down or up there.
bool fakeButton (unsigned long window, int x, int y, bool down)
{
    // Without the XTest extension there is no faked input at all, so this fails as it does without
    // a display.
    XConnection c;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (c.display == nullptr || ! XTestQueryExtension (c.display, &eventBase, &errorBase, &major, &minor))
        return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (! XTranslateCoordinates (c.display, (Window) window, DefaultRootWindow (c.display), x, y, &rootX, &rootY, &child))
        return false;
    // XTest moves the pointer in root coordinates on the default screen, hence the translation
    // above; the button event then acts wherever the pointer now is.
    const bool sent = XTestFakeMotionEvent (c.display, DefaultScreen (c.display), rootX, rootY, CurrentTime) != 0
                   && XTestFakeButtonEvent (c.display, Button1, down ? True : False, CurrentTime) != 0;
    // Delivered before the connection closes.
    XSync (c.display, False);
    return sent;
}
}

// The server keeps the button state between the two separate connections, so each press needs a
// later release.
bool press (unsigned long window, int x, int y) { return fakeButton (window, x, y, true); }
bool release (unsigned long window, int x, int y) { return fakeButton (window, x, y, false); }

bool findTopLevel (const char* title, TopLevel& found)
{
    XConnection c;
    if (c.display == nullptr || title == nullptr)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are looked at, in the order XQueryTree gives them, and the
    // loop stops at the first match.
    if (! XQueryTree (c.display, DefaultRootWindow (c.display), &root, &parent, &children, &count))
        return false;
    const std::string wanted (title);
    bool shown = false;
    for (unsigned int i = 0; i < count && ! shown; ++i)
    {
        XWindowAttributes attributes {};
        XTextProperty name {};
        // Windows that are not viewable or have no name are skipped.
        if (! XGetWindowAttributes (c.display, children[i], &attributes) || attributes.map_state != IsViewable
            || ! XGetWMName (c.display, children[i], &name))
            continue;
        // Names are set as UTF-8 text; the titles looked for are plain ASCII, the same bytes.
        shown = name.value != nullptr && name.format == 8
             && std::string (reinterpret_cast<const char*> (name.value), name.nitems) == wanted;
        // The name's text is freed whether or not it matched.
        if (name.value != nullptr)
            XFree (name.value);
        // The window is a child of the root, so its attribute x and y are already screen
        // coordinates.
        if (shown)
            found = { (unsigned long) children[i], attributes.x, attributes.y, attributes.width, attributes.height };
    }
    if (children != nullptr)
        XFree (children);
    return shown;
}

bool clickAt (int x, int y)
{
    unsigned long target = 0;
    int localX = x, localY = y;
    {
        XConnection c;
        if (c.display == nullptr)
            return false;
        // From the root down through the topmost shown child under the point, to the innermost.
        const Window root = DefaultRootWindow (c.display);
        Window at = root, child = 0;
        // Each translation reports the child of `at` that contains the point, or 0 when none does,
        // so the loop ends at the innermost window there.
        while (XTranslateCoordinates (c.display, root, at, x, y, &localX, &localY, &child) && child != 0)
            at = child;
        // Translating once more into the final window leaves localX and localY relative to it,
        // however the loop ended.
        XTranslateCoordinates (c.display, root, at, x, y, &localX, &localY, &child);
        target = (unsigned long) at;
    }
    // The search connection is closed at the end of the block above; click opens its own.
    return click (target, localX, localY);
}
}
