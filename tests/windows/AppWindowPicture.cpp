// The application as a user meets it on a scaled Windows display, with no sound card: started
// with --list-devices, its device listing read, its window found and saved as a picture that must
// hold the whole editor at the display's scale, then closed as its close button closes it; it must
// quit with status 0.
//   AppWindowPicture <app.exe> <picture.png> <settings file> [NAME=VALUE]
// KELTO_LOGPIXELS gives the display's DPI; NAME=VALUE is set in the application's environment, and
// with it the editor must be drawn at VALUE instead. The settings file, named from the user's
// roaming application data (%APPDATA%), is removed first and must hold the state afterwards.

#include "EditorPictureCheck.h"
#include "WindowsPicture.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
using namespace kelto::windows::test;

/** A bound on each wait, so that a hang fails the test instead of meeting ctest's limit. */
constexpr DWORD waitLimitMs = 60000;

struct FoundWindow
{
    DWORD processId;
    HWND window = nullptr;
};

/** The process's visible top-level window that bears the product's name. */
HWND findAppWindow (DWORD processId)
{
    FoundWindow found { processId };
    EnumWindows (
        [] (HWND window, LPARAM parameter) -> BOOL
        {
            auto& search = *reinterpret_cast<FoundWindow*> (parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId (window, &owner);
            char title[256] {};
            GetWindowTextA (window, title, (int) sizeof (title));

            if (owner != search.processId || ! IsWindowVisible (window)
                || std::string (title) != KELTO_PRODUCT_NAME)
                return TRUE;

            search.window = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM> (&found));
    return found.window;
}

std::string readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/** Where the editor's top-left corner is in the window's client area: the framework draws the whole
    window itself, with a border as wide on every side, the title bar and our status strip above
    the editor, and the editor at the bottom. Empty when the client area is not that shape. */
std::string editorOffset (SIZE client, double scale, int& x, int& y)
{
    const auto editorWidth = scaledLength (kelto::test::editorWidth, scale);
    const auto editorHeight = scaledLength (kelto::test::editorHeight, scale);
    const auto border = client.cx - editorWidth;

    if (border < 0 || border % 2 != 0 || border > 2 * scaledLength (4, scale)
        || client.cy < editorHeight + border)
        return "the window's client area is " + std::to_string (client.cx) + " x "
               + std::to_string (client.cy) + ", not the editor at scale " + std::to_string (scale) + " ("
               + std::to_string (editorWidth) + " x " + std::to_string (editorHeight)
               + ") in a border and under a title bar";

    x = border / 2;
    y = client.cy - border / 2 - editorHeight;
    return {};
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return fail ("usage: AppWindowPicture <app.exe> <picture.png> <settings file> [NAME=VALUE]");

    const auto* appData = std::getenv ("APPDATA");

    if (appData == nullptr)
        return fail ("no APPDATA in the environment");

    const std::string app = argv[1], picture = argv[2], settings = std::string (appData) + "\\" + argv[3];
    const auto* logPixels = std::getenv ("KELTO_LOGPIXELS");
    auto scale = (logPixels != nullptr ? std::atoi (logPixels) : 96) / 96.0;

    if (argc > 4)
    {
        const std::string assignment = argv[4];
        const auto equals = assignment.find ('=');

        if (equals == std::string::npos)
            return fail ("not NAME=VALUE: " + assignment);

        SetEnvironmentVariableA (assignment.substr (0, equals).c_str(),
                                 assignment.substr (equals + 1).c_str());
        scale = std::atof (assignment.c_str() + equals + 1);
    }

    // Sizes and pixels as the display has them, not as Windows would scale them for this program.
    SetProcessDPIAware();

    if (! DeleteFileA (settings.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND
        && GetLastError() != ERROR_PATH_NOT_FOUND)
        return fail ("cannot remove the settings of an earlier run: " + settings);

    // The application's standard output goes to a file of the test's, to be read after it quit.
    char temp[MAX_PATH] {};
    GetTempPathA (MAX_PATH, temp);
    const auto listing = std::string (temp) + "kelto-app-devices.txt";
    SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    auto* output = CreateFileA (listing.c_str(),
                                GENERIC_WRITE,
                                FILE_SHARE_READ,
                                &inheritable,
                                CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL,
                                nullptr);

    if (output == INVALID_HANDLE_VALUE)
        return fail ("cannot write " + listing);

    STARTUPINFOA startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle (STD_ERROR_HANDLE);
    PROCESS_INFORMATION process {};
    auto commandLine = "\"" + app + "\" --list-devices";

    if (! CreateProcessA (
            app.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return fail ("cannot start " + app + " (error " + std::to_string (GetLastError()) + ")");

    CloseHandle (output);
    CloseHandle (process.hThread);

    const auto quitEarly = [&]
    {
        DWORD status = 0;
        GetExitCodeProcess (process.hProcess, &status);
        return fail ("the application quit on its own, with status " + std::to_string (status));
    };

    HWND window = nullptr;

    for (const auto start = GetTickCount(); window == nullptr && GetTickCount() - start < waitLimitMs;
         Sleep (100))
    {
        if (WaitForSingleObject (process.hProcess, 0) == WAIT_OBJECT_0)
            return quitEarly();

        window = findAppWindow (process.dwProcessId);
    }

    if (window == nullptr)
    {
        TerminateProcess (process.hProcess, 1);
        return fail ("no window named " KELTO_PRODUCT_NAME " appeared");
    }

    // Drawn once the framework has painted it; until then the picture is incomplete.
    std::string problem = "never captured";
    std::vector<unsigned char> rgb;
    SIZE client {};

    for (const auto start = GetTickCount(); ! problem.empty() && GetTickCount() - start < waitLimitMs;
         Sleep (250))
    {
        if (WaitForSingleObject (process.hProcess, 0) == WAIT_OBJECT_0)
            return quitEarly();

        RECT area {};
        GetClientRect (window, &area);
        client = { area.right - area.left, area.bottom - area.top };
        int x = 0, y = 0;
        problem = editorOffset (client, scale, x, y);

        if (problem.empty())
        {
            rgb = capture (window, client.cx, client.cy);
            // The application is DPI-aware: the framework draws at the scale, Windows stretches nothing.
            problem = checkWholeEditor (rgb, client.cx, client.cy, scale, false, x, y);
        }
    }

    std::printf ("window: %ld x %ld pixels at scale %.2f\n", client.cx, client.cy, scale);

    if (! rgb.empty() && ! writePng (picture, rgb, client.cx, client.cy))
        problem = "the picture could not be written to " + picture;
    else if (! rgb.empty())
        std::printf ("picture: %s\n", picture.c_str());

    // As the window's close button and Windows' own requests to close it do.
    PostMessageA (window, WM_CLOSE, 0, 0);

    if (WaitForSingleObject (process.hProcess, waitLimitMs) != WAIT_OBJECT_0)
    {
        TerminateProcess (process.hProcess, 1);
        return fail ("the application did not quit when its window was closed");
    }

    DWORD status = 1;
    GetExitCodeProcess (process.hProcess, &status);
    CloseHandle (process.hProcess);

    // Written in text mode: lines end in CR LF.
    auto devices = readFile (listing);
    devices.erase (std::remove (devices.begin(), devices.end(), '\r'), devices.end());
    std::printf ("--- the application's device listing ---\n%s---\n", devices.c_str());

    if (! problem.empty())
        return fail (problem);

    if (status != 0)
        return fail ("the application quit with status " + std::to_string (status));

    for (const auto* system : { "audio system: Windows Audio\n", "audio system: DirectSound\n" })
        if (devices.find (system) == std::string::npos)
            return fail (std::string ("the listing lacks \"") + system + "\"");

    if (devices.find ("ASIO") != std::string::npos)
        return fail ("the listing names ASIO, which is not built in");

    if (readFile (settings).find ("filterState") == std::string::npos)
        return fail ("no state saved in " + settings);

    std::printf (
        "listed its devices, drew the whole editor at scale %.2f, quit with status 0, kept its state in %s\n",
        scale,
        settings.c_str());
    return 0;
}
