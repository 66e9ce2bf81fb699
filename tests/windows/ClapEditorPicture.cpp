// The Windows CLAP's editor as a Windows host shows it: the module loaded by our CLAP host, the
// editor made for the Win32 window system and given a top-level window of ours as its parent,
// the host's message loop and timers run until it has drawn, the window's client area saved as a
// PNG, the editor destroyed and the instance let go; then the same again a few times, the last
// cycles also while processing, each time with a fresh instance of the same module.
//   kelto_windows_clap_editor <picture.png> [cycles]
// Fails when the editor cannot be made or shown, when its size is not the editor's, when the
// picture is one flat colour (nothing drawn), or on any call on a thread the headers forbid.
#include "ClapHost.h"
#include "WindowsPicture.h"
#include "tests/support/EditorSize.h"

#include <cstdlib>
#include <string>

namespace
{
using namespace kelto::windows::test;
using kelto::clap::test::Host;
using kelto::clap::test::Module;

/** One cycle; an empty string on success. */
std::string openEditor (const Module& module, HWND window, const std::string& picturePath, bool processing)
{
    Host host (module);

    if (! host.create() || ! host.activate (48000.0, 256))
        return "the instance could not be made and activated";

    if (processing && ! host.startProcessing())
        return "the instance did not start processing";

    const auto* gui = host.gui();

    if (gui == nullptr || ! gui->is_api_supported (host.getPlugin(), CLAP_WINDOW_API_WIN32, false))
        return "the plug-in offers no Win32 editor";

    if (! gui->create (host.getPlugin(), CLAP_WINDOW_API_WIN32, false))
        return "the editor could not be made";

    uint32_t width = 0, height = 0;
    std::string problem;

    if (! gui->get_size (host.getPlugin(), &width, &height))
        problem = "the editor has no size";
    else if (width != (uint32_t) kelto::test::editorWidth || height != (uint32_t) kelto::test::editorHeight)
        problem = "the editor is " + std::to_string (width) + " x " + std::to_string (height) + ", not "
                  + std::to_string (kelto::test::editorWidth) + " x "
                  + std::to_string (kelto::test::editorHeight);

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
    const auto end = GetTickCount() + (picturePath.empty() ? 300 : 2500);

    while (problem.empty() && GetTickCount() < end)
    {
        if (processing && host.process (audio, in, out) != CLAP_PROCESS_CONTINUE)
            problem = "process failed while the editor was open";

        host.idle (out);
        pumpMessages (5);
    }

    if (problem.empty() && ! picturePath.empty())
    {
        std::printf ("editor: %u x %u\n", width, height);
        problem = savePicture (window, (int) width, (int) height, picturePath);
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
        return fail ("usage: kelto_windows_clap_editor <picture.png> [cycles]");

    const std::string picture = argv[1];
    const int cycles = argc > 2 ? std::atoi (argv[2]) : 4;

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
                openEditor (module, window, cycle == 0 ? picture : std::string(), cycle >= cycles / 2);

            if (! problem.empty())
                return fail ("cycle " + std::to_string (cycle) + ": " + problem);
        }
    }

    std::printf ("%d editor cycles, each opened into the host's window, closed and released\n", cycles);
    DestroyWindow (window);
    OleUninitialize();
    return 0;
}
