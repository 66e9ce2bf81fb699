#pragma once

#include <X11/Xlib.h>

#include <atomic>

namespace kelto::test
{
/** Xlib's default handler ends the process on any error. Hosts install their own, and JUCE's
    code relies on that: on a server without a window manager it sets properties whose atoms do
    not exist. This one counts the errors while it is installed, and puts the handler before it
    back when it goes. */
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
