// The Windows VST3's editor held open in a host's window for another process to look at, such as a
// UI Automation client: the bundle loaded through the SDK's hosting classes, the view attached to
// the "Test host" top-level window, then the host's message loop run until the window is asked to
// close (WM_CLOSE) or the time is up. The view is removed before the window goes, as hosts do.
//   kelto_windows_editor_hold <bundle> [--hold <seconds>]     (30 seconds unless told)
// Prints "holding" once the editor is in the window; fails when the view cannot be made or
// attached, or refuses to be removed.
#include "Vst3Effect.h"
#include "Win32Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
bool closeAsked = false;

// A close request ends the hold instead of destroying the window under the view.
LRESULT CALLBACK holdWindowProcedure (HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_CLOSE)
    {
        closeAsked = true;
        return 0;
    }

    return DefWindowProcW (window, message, w, l);
}

int failWith (const std::string& message)
{
    std::printf ("FAIL: %s\n", message.c_str());
    std::fflush (stdout);
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2 && ! (argc == 4 && std::strcmp (argv[2], "--hold") == 0))
        return failWith ("usage: kelto_windows_editor_hold <bundle> [--hold <seconds>]");

    const auto seconds = argc == 4 ? std::atoi (argv[3]) : 30;

    // A host's UI thread, as hosts run it: a single-threaded apartment with OLE.
    OleInitialize (nullptr);
    auto* window = kelto::windows::test::makeHostWindow();

    if (window == nullptr)
        return failWith ("no host window");

    SetWindowLongPtrW (window, GWLP_WNDPROC, (LONG_PTR) &holdWindowProcedure);

    auto context = owned (new kelto::vst3::HostContext());
    std::string error;
    auto effect = kelto::vst3::loadEffectModule (argv[1], context, error);

    if (effect.module == nullptr)
        return failWith ("the module did not load: " + error);

    std::string problem;

    {
        kelto::vst3::PluginInstance instance (effect.module->getFactory(), effect.classID, context);

        if (! instance.getError().empty())
            return failWith (instance.getError());

        IPtr<IPlugView> view = owned (instance.getController().createView (Vst::ViewType::kEditor));

        if (view == nullptr || view->attached (window, kPlatformTypeHWND) != kResultOk)
            return failWith ("the editor's view did not open in the host's window");

        std::printf ("holding the editor for up to %d s\n", seconds);
        std::fflush (stdout);

        const auto end = GetTickCount() + (DWORD) seconds * 1000;

        while (! closeAsked && GetTickCount() < end)
            kelto::windows::test::pumpMessages (50);

        std::printf (closeAsked ? "asked to close\n" : "hold time over\n");

        if (view->removed() != kResultOk)
            problem = "the view refused to be removed";

        view = nullptr;
        kelto::windows::test::pumpMessages (100);
    }

    effect.module = nullptr;
    DestroyWindow (window);
    OleUninitialize();
    return problem.empty() ? 0 : failWith (problem);
}
