// The Windows CLAP's editor as a Windows host shows it: the module loaded by our CLAP host, the
// editor made for the Win32 window system and given a top-level window of ours as its parent,
// the host's message loop and timers run until it has drawn, the window's client area saved as a
// PNG, the editor destroyed and the instance let go; then the same again a few times, the last
// cycles also while processing, each time with a fresh instance of the same module. The host
// grants the editor's requests to resize its window, and is one of three kinds (HostDpiMode.h):
// not DPI-aware, per-monitor DPI-aware passing no scale, or per-monitor DPI-aware passing the
// display's scale (later another) through set_scale, or passing a zoom of its own from the start.
//   kelto_windows_clap_editor <picture.png> [cycles] [unaware|aware|host-scale|host-zoom]
// Fails when the editor cannot be made or shown, when the size it reports is not the editor's at
// the scale this host must see, when the host's window is not that size, when the picture does
// not hold the whole editor at that scale, or on any call on a thread the headers forbid.
#include "ClapHost.h"
#include "HostDpiMode.h"
#include "WindowsPicture.h"

#include <cstdlib>
#include <string>

namespace
{
using namespace kelto::windows::test;
using kelto::clap::test::Host;
using kelto::clap::test::Module;

/** One cycle; an empty string on success. */
std::string openEditor (const Module& module,
                        HWND window,
                        DpiMode mode,
                        const std::string& picturePath,
                        bool processing)
{
    Host host (module);

    if (! host.create() || ! host.activate (48000.0, 256))
        return "the instance could not be made and activated";

    if (processing && ! host.startProcessing())
        return "the instance did not start processing";

    const auto* gui = host.gui();

    if (gui == nullptr || ! gui->is_api_supported (host.getPlugin(), CLAP_WINDOW_API_WIN32, false))
        return "the plug-in offers no Win32 editor";

    host.acceptsResizeRequests = true;

    if (! gui->create (host.getPlugin(), CLAP_WINDOW_API_WIN32, false))
        return "the editor could not be made";

    std::string problem;

    if (passesScale (mode) && ! gui->set_scale (host.getPlugin(), expectedScale (mode)))
        problem = "the editor takes no scale";

    uint32_t width = 0, height = 0;

    if (problem.empty() && ! gui->get_size (host.getPlugin(), &width, &height))
        problem = "the editor has no size";

    fitClientArea (window, (int) width, (int) height);
    clap_window parent {};
    parent.api = CLAP_WINDOW_API_WIN32;
    parent.win32 = window;

    if (problem.empty() && (! gui->set_parent (host.getPlugin(), &parent) || ! gui->show (host.getPlugin())))
        problem = "the editor refused the host's window";

    // The host's main loop: its messages and the timers the plug-in registered, with blocks of
    // silence through process meanwhile when it runs.
    Host::Channels audio (2, std::vector<float> (256, 0.0f));
    kelto::clap::test::InputEvents in;
    kelto::clap::test::OutputEvents out;
    const auto hostLoop = [&] (DWORD milliseconds)
    {
        const auto end = GetTickCount() + milliseconds;

        while (problem.empty() && GetTickCount() < end)
        {
            if (processing && host.process (audio, in, out) != CLAP_PROCESS_CONTINUE)
                problem = "process failed while the editor was open";

            host.idle (out);
            pumpMessages (5);

            // A resize the editor asked for, on the host's main thread.
            if (const auto size = host.requestedSize.exchange (0); size != 0)
                fitClientArea (window, (int) (size >> 32), (int) (size & 0xffffffffu));
        }
    };

    hostLoop (picturePath.empty() ? 300 : 2500);

    if (problem.empty() && ! picturePath.empty())
    {
        if (! gui->get_size (host.getPlugin(), &width, &height))
            problem = "the open editor has no size";
        else
            problem = checkEditorInHost (
                "CLAP", mode, window, (int) width, (int) height, expectedScale (mode), picturePath);

        // A later scale from the host applies, and stays over the window's DPI.
        if (problem.empty() && mode == DpiMode::hostScale)
        {
            if (! gui->set_scale (host.getPlugin(), laterHostScale())
                || ! gui->get_size (host.getPlugin(), &width, &height))
                problem = "the editor took no later scale";
            else
            {
                // The host resizes its window for the size it asked the editor about.
                fitClientArea (window, (int) width, (int) height);
                hostLoop (1500);

                if (! gui->get_size (host.getPlugin(), &width, &height))
                    problem = "the editor has no size after the host's scale changed";
                else
                    problem = checkEditorInHost ("CLAP",
                                                 mode,
                                                 window,
                                                 (int) width,
                                                 (int) height,
                                                 laterHostScale(),
                                                 withSuffix (picturePath, "-later"));
            }
        }
    }

    gui->destroy (host.getPlugin());
    pumpMessages (50);

    if (processing)
        host.stopProcessing();

    host.deactivate();
    host.destroy();
    return problem;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
        return fail (
            "usage: kelto_windows_clap_editor <picture.png> [cycles] [unaware|aware|host-scale|host-zoom]");

    const std::string picture = argv[1];
    const int cycles = argc > 2 ? std::atoi (argv[2]) : 4;
    const auto mode = parseDpiMode (argc > 3 ? argv[3] : "unaware");

    if (! mode.has_value())
        return fail (std::string ("no such kind of host: ") + argv[3]);

    if (! becomeHost (*mode))
        return fail ("this system cannot make the process that kind of host");

    OleInitialize (nullptr);
    auto* window = makeHostWindow();

    if (window == nullptr)
        return fail ("no host window");

    {
        const Module module (KELTO_CLAP_PATH);

        if (! module.isLoaded())
            return fail ("the module did not load: " + module.getError());

        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            const auto problem =
                openEditor (module, window, *mode, cycle == 0 ? picture : std::string(), cycle >= cycles / 2);

            if (! problem.empty())
                return fail ("cycle " + std::to_string (cycle) + ": " + problem);
        }
    }

    std::printf ("%d editor cycles, each opened into the host's window, closed and released\n", cycles);
    DestroyWindow (window);
    OleUninitialize();
    return 0;
}
