#pragma once

// A user at the keyboard and the mouse, for the editor tests of every format: xdotool types into
// whatever window has the X keyboard focus (the editor's, once it is clicked), while the host's
// loop goes on; and what keys reach the host's own window.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelto::test
{
/** Runs one xdotool command line (its arguments) as a user would, calling pumpOnce meanwhile and
    a while after it, so that the host's loop hands the plug-in its events. True if xdotool
    succeeded. */
inline bool
    xdotool (const std::string& arguments, const std::function<void()>& pumpOnce, int settleTurns = 20)
{
    const auto command = "xdotool " + arguments;
    std::atomic<int> result { -1 };
    std::thread user ([&] { result = std::system (command.c_str()); });

    while (result.load() < 0)
        pumpOnce();
    user.join();

    for (int i = 0; i < settleTurns; ++i)
        pumpOnce();

    return result.load() == 0;
}

/** A click at (x, y) in a window, then the keys, each as xdotool names them ("Tab", "shift+Tab",
    "space"); with a pause after each key, as a user types. */
inline std::string clickThenKeys (Window window, int x, int y, const std::vector<std::string>& keys = {})
{
    auto args = "mousemove --sync --window " + std::to_string (window) + " " + std::to_string (x) + " "
                + std::to_string (y) + " click 1 sleep 0.3";
    for (const auto& key : keys)
        args += " key " + key + " sleep 0.15";
    return args;
}

inline std::string keys (const std::vector<std::string>& names)
{
    std::string args = "sleep 0.05";
    for (const auto& key : names)
        args += " key " + key + " sleep 0.15";
    return args;
}

/** The keys a host's window is given: asks the server for its key events, then records the
    key presses among the events the host's loop reads, as key names ("a", "z", "space"). */
class HostKeys
{
public:
    HostKeys (Display* display, Window w)
    {
        XSelectInput (display, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XSync (display, False);
    }

    void record (XEvent& event)
    {
        if (event.type != KeyPress)
            return;

        char text[16] {};
        KeySym sym = NoSymbol;
        XLookupString (&event.xkey, text, sizeof (text) - 1, &sym, nullptr);
        const auto* name = XKeysymToString (sym);
        const auto ctrl = (event.xkey.state & ControlMask) != 0;
        pressed.push_back (std::string (ctrl ? "ctrl+" : "") + (name != nullptr ? name : "?"));
    }

    std::vector<std::string> pressed;
};
} // namespace kelto::test
