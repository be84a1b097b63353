/*
 * Plays the source side of the XDND drag-and-drop protocol to drop files on a window of the test
 * display. findDropWindow searches a window's subtree for the deepest window marked XdndAware.
 * dropFiles creates a 1×1 source window, takes XdndSelection, and sends Enter, Position, a second
 * Position and Drop. Between these steps it answers the target's requests for the text/uri-list
 * and notes its Status and Finished replies. While the drop runs, X errors are counted rather than
 * ending the process, and the Result reports what the target did and which step it never reached.
 */
#include "XdndSource.h"
#include "XConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace tindrel::host::xdnd
{
namespace
{
// An X error on the source's own requests (a target window that went while the drop ran) is the
// drop's failure, not the process's end, which Xlib's default handler makes of it.
thread_local int xErrors = 0;
int countError (Display*, XErrorEvent*)
{
    // Runs on the thread whose request failed, so the count goes into that thread's xErrors.
    ++xErrors;
    return 0;
}

bool isAware (Display* d, Window w)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // One item is enough: only whether the property exists (a type other than None) matters, not
    // the version it holds.
    const bool found = XGetWindowProperty (d, w, XInternAtom (d, "XdndAware", False), 0, 1, False, AnyPropertyType,
                                           &type, &format, &count, &after, &data) == Success
                       && type != None;
    if (data != nullptr)
        XFree (data);
    return found;
}

void deepestAware (Display* d, Window w, int depth, Window& best, int& bestDepth)
{
    // Strict > keeps the first window found at the greatest depth; `top` itself, at depth 0, wins
    // only when nothing below it is aware.
    if (isAware (d, w) && depth > bestDepth)
    {
        best = w;
        bestDepth = depth;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // A window that went during the walk is skipped, along with its subtree.
    if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
        deepestAware (d, children[i], depth + 1, best, bestDepth);
    if (children != nullptr)
        XFree (children);
}

std::string uriList (const std::vector<std::string>& paths)
{
    std::string list;
    for (const auto& p : paths)
    {
        list += "file://";
        for (const char c : p)
        {
            const auto u = (unsigned char) c;
            if (u == ' ' || u == '%' || u >= 0x80)
            {
                static const char* hex = "0123456789ABCDEF";
                list += '%';
                list += hex[u >> 4];
                list += hex[u & 15];
            }
            else
            {
                list += c;
            }
        }
        list += "\r\n";
    }
    return list;
}
}

// Returns 0 without a display or when no window in the subtree is aware.
unsigned long findDropWindow (unsigned long top)
{
    XConnection c;
    if (c.display == nullptr)
        return 0;
    Window best = 0;
    int bestDepth = -1;
    deepestAware (c.display, (Window) top, 0, best, bestDepth);
    return best;
}

Result dropFiles (unsigned long targetWindow, int x, int y, const std::vector<std::string>& paths, int timeoutMs)
{
    Result result;
    XConnection c;
    auto* d = c.display;
    if (d == nullptr)
    {
        result.error = "no X display";
        return result;
    }

    xErrors = 0;
    // The handler is process-wide, so Restore puts the previous one back on every return path.
    const auto previousHandler = XSetErrorHandler (countError);
    struct Restore
    {
        XErrorHandler handler;
        ~Restore() { XSetErrorHandler (handler); }
    } restore { previousHandler };

    const Window target = (Window) targetWindow;
    const Window root = DefaultRootWindow (d);
    // The source window owns the selection, and its id goes in every message, so the target knows
    // where to send its replies.
    const Window source = XCreateSimpleWindow (d, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom (d, "XdndSelection", False);
    const Atom uriType = XInternAtom (d, "text/uri-list", False);
    const Atom copy = XInternAtom (d, "XdndActionCopy", False);
    const Atom status = XInternAtom (d, "XdndStatus", False);
    const Atom finished = XInternAtom (d, "XdndFinished", False);
    // Owning the selection makes the server route the target's requests for it to this connection
    // as SelectionRequest events.
    XSetSelectionOwner (d, selection, source, CurrentTime);

    int rootX = 0, rootY = 0;
    Window child = 0;
    // XDND positions are in root coordinates.
    XTranslateCoordinates (d, target, root, x, y, &rootX, &rootY, &child);

    // With no event mask, each message goes to the client that created the target window, whatever
    // that window selects.
    const auto send = [&] (const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = target;
        e.xclient.message_type = XInternAtom (d, type, False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) source;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent (d, target, False, NoEventMask, &e);
        XFlush (d);
    };

    const auto list = uriList (paths);
    // Answers the target's requests and notes its replies until `done` or the time is up.
    const auto serveUntil = [&] (int ms, auto done)
    {
        // The loop polls with XPending rather than calling XNextEvent, which would block past the
        // deadline.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        while (! done() && std::chrono::steady_clock::now() < end)
        {
            while (XPending (d) > 0)
            {
                XEvent e;
                XNextEvent (d, &e);
                if (e.type == SelectionRequest)
                {
                    const auto& request = e.xselectionrequest;
                    XEvent reply {};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.display = d;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    // A reply whose property is None refuses every target other than the URI list.
                    reply.xselection.property = None;
                    if (request.target == uriType)
                    {
                        XChangeProperty (d, request.requestor, request.property, uriType, 8, PropModeReplace,
                                         (const unsigned char*) list.data(), (int) list.size());
                        reply.xselection.property = request.property;
                        result.served = true;
                    }
                    XSendEvent (d, request.requestor, False, NoEventMask, &reply);
                    XFlush (d);
                }
                else if (e.type == ClientMessage && e.xclient.message_type == status)
                {
                    // Bit 0 of l[1] in XdndStatus is the accept flag; the last Status received
                    // decides.
                    result.accepted = (e.xclient.data.l[1] & 1) != 0;
                }
                else if (e.type == ClientMessage && e.xclient.message_type == finished)
                {
                    result.finished = true;
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    };

    // Version 3: the highest a JUCE 7 window accepts, and every later one understands it.
    const long protocolVersion = 3;
    // Root x goes in the high 16 bits and y in the low 16: (100, 50) packs to 0x640032.
    const long position = ((long) rootX << 16) | (long) rootY;
    // The version sits in the top byte of l[1]. Its bit 0 is left clear, so the types are the ones
    // listed in l[2] to l[4], which here is only the URI list.
    send ("XdndEnter", protocolVersion << 24, (long) uriType, None, None);
    send ("XdndPosition", 0, position, CurrentTime, (long) copy);
    serveUntil (timeoutMs / 2, [&] { return result.served && result.accepted; });
    // A second move: the target now holds the file list and shows its drop overlay.
    send ("XdndPosition", 0, position + (1L << 16), CurrentTime, (long) copy);
    serveUntil (200, [] { return false; });
    send ("XdndDrop", 0, CurrentTime, 0, 0);
    // The whole drop can take timeoutMs plus those 200 ms and the polling delays.
    serveUntil (timeoutMs / 2, [&] { return result.finished; });

    // The sync lets errors from earlier requests reach the handler before xErrors is read.
    XSync (d, False);
    if (xErrors > 0)
        result.error = "the target window went while the drop ran";
    else if (! result.served)
        result.error = "the target never asked for the file list";
    else if (! result.finished)
        result.error = "the target never finished the drop";
    XDestroyWindow (d, source);
    return result;
}
}
