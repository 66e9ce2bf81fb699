#pragma once

// A Windows host's side of an editor: a top-level window for the editor to go into, and the
// host's message loop, on which the plug-in's windows and timers live.

#include "tests/support/EditorSize.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace kelto::windows::test
{
/** A test program's failure: said, and its exit status. */
inline int fail (const std::string& message)
{
    std::printf ("FAIL: %s\n", message.c_str());
    return 1;
}

/** The host's message loop for the given time: every message of this thread dispatched, at least
    once. */
inline void pumpMessages (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;

    do
    {
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        if (milliseconds > 0)
            Sleep (5);
    } while (GetTickCount() < end);
}

/** Sizes the window so that its client area takes an editor of this size. The frame's size comes
    from the system; where it scales the frame for the window's DPI differently from what
    AdjustWindowRect says, the client area measured after the first try corrects the second. */
inline void fitClientArea (HWND window, int width, int height)
{
    RECT frame { 0, 0, width, height };
    AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
    auto outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        SetWindowPos (window, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER);
        RECT client {};
        GetClientRect (window, &client);

        if (client.right == width && client.bottom == height)
            return;

        outerWidth += width - client.right;
        outerHeight += height - client.bottom;
    }
}

/** A visible top-level window whose client area takes the editor at scale 1. */
inline HWND makeHostWindow()
{
    static const wchar_t* const windowClass = []
    {
        WNDCLASSW description {};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW (nullptr);
        description.lpszClassName = L"KeltoTestHostWindow";
        description.hbrBackground = (HBRUSH) GetStockObject (BLACK_BRUSH);
        RegisterClassW (&description);
        return description.lpszClassName;
    }();

    auto* window = CreateWindowExW (0,
                                    windowClass,
                                    L"Test host",
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    0,
                                    0,
                                    100,
                                    100,
                                    nullptr,
                                    nullptr,
                                    GetModuleHandleW (nullptr),
                                    nullptr);

    if (window != nullptr)
        fitClientArea (window, kelto::test::editorWidth, kelto::test::editorHeight);

    return window;
}
} // namespace kelto::windows::test
