#pragma once

// The three kinds of Windows host an editor meets on a scaled display, as our test hosts play
// them: a host that is not DPI-aware (Windows scales its windows, the plug-in's included), a
// per-monitor DPI-aware (v2) host that passes no scale (the editor is to follow the DPI of the
// window it is given), and a per-monitor DPI-aware host that passes the display's scale through
// the format's own call. Each host sizes its window from what the plug-in reports and honours the
// plug-in's requests to resize it.

#include "EditorPictureCheck.h"
#include "WindowsPicture.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace kelto::windows::test
{
enum class DpiMode
{
    unaware,
    aware,
    hostScale,
    hostZoom // passes a scale of its own, not the display's, before the editor is attached
};

inline const char* nameOf (DpiMode mode)
{
    switch (mode)
    {
        case DpiMode::unaware:
            return "unaware";
        case DpiMode::aware:
            return "aware";
        case DpiMode::hostScale:
            return "host-scale";
        case DpiMode::hostZoom:
            return "host-zoom";
    }

    return "?";
}

inline std::optional<DpiMode> parseDpiMode (const char* text)
{
    for (auto mode : { DpiMode::unaware, DpiMode::aware, DpiMode::hostScale, DpiMode::hostZoom })
        if (std::strcmp (text, nameOf (mode)) == 0)
            return mode;

    return std::nullopt;
}

/** Makes this process the kind of host the mode names; before any window is made. Functions of
    Windows 10 1703, looked up so that the program also starts where they are missing. */
inline bool becomeHost (DpiMode mode)
{
    // A program without a manifest that says otherwise starts not DPI-aware.
    if (mode == DpiMode::unaware)
        return true;

    using SetContext = BOOL (WINAPI*) (HANDLE);
    auto* user32 = GetModuleHandleW (L"user32.dll");
    const auto set = (SetContext) (void*) GetProcAddress (user32, "SetProcessDpiAwarenessContext");

    if (set == nullptr)
        return false;

    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2.
    if (set ((HANDLE) (LONG_PTR) -4) != FALSE)
        return true;

    // Wine 8 makes every program per-monitor DPI-aware (v1) from the start, and refuses a change.
    using GetThreadContext = HANDLE (WINAPI*)();
    using GetAwareness = int (WINAPI*) (HANDLE);
    const auto getContext =
        (GetThreadContext) (void*) GetProcAddress (user32, "GetThreadDpiAwarenessContext");
    const auto getAwareness =
        (GetAwareness) (void*) GetProcAddress (user32, "GetAwarenessFromDpiAwarenessContext");
    constexpr int perMonitorAware = 2;

    if (getContext != nullptr && getAwareness != nullptr && getAwareness (getContext()) == perMonitorAware)
    {
        std::printf ("the process is per-monitor DPI-aware (v1) already, as the system makes it\n");
        return true;
    }

    std::printf ("SetProcessDpiAwarenessContext: error %lu\n", GetLastError());
    return false;
}

/** The DPI of a window as this host sees it (96 where the host is not DPI-aware). */
inline unsigned dpiOf (HWND window)
{
    using GetDpi = UINT (WINAPI*) (HWND);
    const auto get = (GetDpi) (void*) GetProcAddress (GetModuleHandleW (L"user32.dll"), "GetDpiForWindow");
    return get != nullptr ? get (window) : 96u;
}

/** The display's DPI the test run set (LogPixels), which Wine reports to DPI-aware windows. */
inline unsigned displayDpi()
{
    const auto* text = std::getenv ("KELTO_LOGPIXELS");
    return text != nullptr ? (unsigned) std::atoi (text) : 96u;
}

/** A scale unlike the display's, which a host passes later or as its own zoom: the editor must
    take it, and keep it over the window's DPI. */
inline double laterHostScale()
{
    return displayDpi() >= 192 ? 1.5 : 2.0;
}

/** The scale the editor must be drawn at, in this host's units: the host's where it passes one,
    else the user's variable where the test sets it (a value in the editor's range), else 1 where
    the host is not DPI-aware and the display's where it is. */
inline double expectedScale (DpiMode mode)
{
    if (mode == DpiMode::hostZoom)
        return laterHostScale();

    const auto* variable = std::getenv ("KELTO_ZAVI_SCALE");

    if (mode != DpiMode::hostScale && variable != nullptr && *variable != 0)
        return std::atof (variable);

    return mode == DpiMode::unaware ? 1.0 : displayDpi() / 96.0;
}

/** Whether the host passes a scale through the format's own call. */
inline bool passesScale (DpiMode mode)
{
    return mode == DpiMode::hostScale || mode == DpiMode::hostZoom;
}

/** The picture's path with a suffix before its extension. */
inline std::string withSuffix (const std::string& path, const std::string& suffix)
{
    const auto dot = path.rfind ('.');
    return dot == std::string::npos ? path + suffix : path.substr (0, dot) + suffix + path.substr (dot);
}

/** The host window's client area. */
inline SIZE clientSizeOf (HWND window)
{
    RECT client {};
    GetClientRect (window, &client);
    return { client.right - client.left, client.bottom - client.top };
}

/** After the editor has settled in the host's window: the size it reports, the window's client
    area and the size at the scale agree, and the picture of the window holds the whole editor at
    that scale. Prints one row of what was measured; empty on success. */
inline std::string checkEditorInHost (const char* format,
                                      DpiMode mode,
                                      HWND window,
                                      int reportedWidth,
                                      int reportedHeight,
                                      double scale,
                                      const std::string& picturePath)
{
    const auto client = clientSizeOf (window);
    const auto width = scaledLength (kelto::test::editorWidth, scale);
    const auto height = scaledLength (kelto::test::editorHeight, scale);

    std::printf ("%s host %-10s LogPixels %3u (window dpi %3u), scale %.2f: reported %d x %d, host window "
                 "%ld x %ld, expected %d x %d\n",
                 format,
                 nameOf (mode),
                 displayDpi(),
                 dpiOf (window),
                 scale,
                 reportedWidth,
                 reportedHeight,
                 (long) client.cx,
                 (long) client.cy,
                 width,
                 height);

    // Under Wine the framework's repaints wait for a display vblank that never comes (Wine's is a
    // stub), so a window redraws only when the system exposes it; a window that shrank keeps what
    // it showed before. The host exposes its whole window, as the screen's redraws would.
    RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pumpMessages (300);

    // The plug-in's own windows inside the host's, as they are.
    EnumChildWindows (
        window,
        [] (HWND child, LPARAM) -> BOOL
        {
            RECT r {};
            GetWindowRect (child, &r);
            std::printf (
                "  plug-in window %ld x %ld (dpi %u)\n", r.right - r.left, r.bottom - r.top, dpiOf (child));
            return TRUE;
        },
        0);

    if (mode != DpiMode::unaware && dpiOf (window) != displayDpi())
        return "the host's window has " + std::to_string (dpiOf (window)) + " dpi, not the display's "
               + std::to_string (displayDpi());

    if (reportedWidth != width || reportedHeight != height)
        return "the plug-in reports " + std::to_string (reportedWidth) + " x "
               + std::to_string (reportedHeight) + ", not " + std::to_string (width) + " x "
               + std::to_string (height);

    if (client.cx != width || client.cy != height)
        return "the host's window is " + std::to_string (client.cx) + " x " + std::to_string (client.cy)
               + ", not the size the plug-in reports";

    // The picture is taken as the screen shows the window: where the host is not DPI-aware,
    // Windows stretches its window to the display's scale, so it is measured in a per-monitor
    // DPI-aware context, in the display's pixels.
    const auto screenScale = displayDpi() / 96.0;
    using SetThreadContext = HANDLE (WINAPI*) (HANDLE);
    const auto setThreadContext = (SetThreadContext) (void*) GetProcAddress (GetModuleHandleW (L"user32.dll"),
                                                                             "SetThreadDpiAwarenessContext");
    auto* previous = mode == DpiMode::unaware && setThreadContext != nullptr
                         ? setThreadContext ((HANDLE) (LONG_PTR) -4)
                         : nullptr;
    // The client area keeps the host's units in any context; on the screen it is scaled.
    const SIZE onScreen { mode == DpiMode::unaware ? scaledLength (client.cx, screenScale) : client.cx,
                          mode == DpiMode::unaware ? scaledLength (client.cy, screenScale) : client.cy };
    const auto rgb = capture (window, (int) onScreen.cx, (int) onScreen.cy);

    if (previous != nullptr)
        setThreadContext (previous);

    if (! writePng (picturePath, rgb, (int) onScreen.cx, (int) onScreen.cy))
        return "the picture could not be written to " + picturePath;

    std::printf ("picture: %s, %ld x %ld on the screen\n",
                 picturePath.c_str(),
                 (long) onScreen.cx,
                 (long) onScreen.cy);
    const auto drawnScale = mode == DpiMode::unaware ? scale * screenScale : scale;
    return checkWholeEditor (rgb, (int) onScreen.cx, (int) onScreen.cy, drawnScale, mode == DpiMode::unaware);
}
} // namespace kelto::windows::test
