#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>

namespace kelto::test
{
/** How a test host meets X errors: with a handler of its own, as many hosts do, or with Xlib's
    default one, which ends the process at the first error, as many others do. */
enum class XErrors
{
    handled,
    fatal
};

/** What keeps a display from being a bare X server, where no window manager runs and so none of
    its atoms exist yet until a client makes them; empty when it is one. */
inline std::string whyNotABareServer (Display* display)
{
    if (XGetSelectionOwner (display, XInternAtom (display, "WM_S0", False)) != None)
        return "a window manager runs on this display";

    if (XInternAtom (display, "WM_PROTOCOLS", True) != None)
        return "a client made the window manager's atoms before: this needs a fresh X server";

    return {};
}

/** Xlib's default handler ends the process on any error. Many hosts install their own, and
    many do not (the editor tests without a handler stand for those). This one counts the errors
    while it is installed, and puts the handler before it back when it goes. */
class XErrorCounter
{
public:
    XErrorCounter() : previous (XSetErrorHandler (count)) {}
    ~XErrorCounter() { XSetErrorHandler (previous); }

    /** Errors counted by every counter so far in this process. */
    static int total() { return errors.load(); }

private:
    static int count (Display*, XErrorEvent*)
    {
        ++errors;
        return 0;
    }

    inline static std::atomic<int> errors { 0 };
    XErrorHandler previous;

    XErrorCounter (const XErrorCounter&) = delete;
    XErrorCounter& operator= (const XErrorCounter&) = delete;
};
} // namespace kelto::test
