// A picture of another program's window as the screen shows it, checked for the whole editor at the
// display's scale: for hosts that are not ours (the VST3 SDK's editorhost). Waits for a top-level
// window with the given title, lets it draw, saves its client area as a PNG, checks it, and asks
// the window to close.
//   kelto_windows_window_picture <title> <picture.png>
// Fails when no such window appears, when its client area is not the editor's size at the
// display's scale (KELTO_LOGPIXELS), or when the picture does not hold the whole editor at it.
#include "HostDpiMode.h"

#include <string>

using namespace kelto::windows::test;

int main (int argc, char* argv[])
{
    if (argc < 3)
        return fail ("usage: kelto_windows_window_picture <title> <picture.png>");

    // Measured in the display's pixels, as the editor's host sees them.
    if (! becomeHost (DpiMode::aware))
        return fail ("this system cannot make the process per-monitor DPI-aware");

    const std::string title = argv[1], picturePath = argv[2];
    const std::wstring wideTitle (title.begin(), title.end());
    HWND window = nullptr;

    for (int attempt = 0; attempt < 600 && window == nullptr; ++attempt)
    {
        window = FindWindowW (nullptr, wideTitle.c_str());
        Sleep (50);
    }

    if (window == nullptr)
        return fail ("no window titled \"" + title + "\" appeared");

    // The editor finds the display's scale and asks for its size once it is open.
    Sleep (3000);

    const auto scale = expectedScale (DpiMode::aware);
    const auto client = clientSizeOf (window);
    std::printf ("\"%s\" at LogPixels %u: client area %ld x %ld, the editor at scale %.2f is %d x %d\n",
                 title.c_str(),
                 displayDpi(),
                 (long) client.cx,
                 (long) client.cy,
                 scale,
                 scaledLength (kelto::test::editorWidth, scale),
                 scaledLength (kelto::test::editorHeight, scale));

    std::string problem;
    const auto rgb = capture (window, (int) client.cx, (int) client.cy);

    if (! writePng (picturePath, rgb, (int) client.cx, (int) client.cy))
        problem = "the picture could not be written to " + picturePath;
    else if (client.cx != scaledLength (kelto::test::editorWidth, scale)
             || client.cy != scaledLength (kelto::test::editorHeight, scale))
        problem = "the window's client area is not the editor's size at the display's scale";
    else
        problem = checkWholeEditor (rgb, (int) client.cx, (int) client.cy, scale);

    PostMessageW (window, WM_CLOSE, 0, 0);
    return problem.empty() ? 0 : fail (problem);
}
