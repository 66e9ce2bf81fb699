// Instances of the CLAP created and let go again and again, as hosts do when a session closes or
// a plug-in is removed: with the editor never opened, closed first or still open when the
// instance goes; while processing or idle; keeping the module loaded or unloading it (deinit,
// then dlclose). The cycles run in child processes: a child that crashes, hangs or reports a
// sanitizer finding counts as a failure.
//
//   kelto_clap_teardown_loop [cycles [cycles-per-process]]
//
// The editor needs an X server (run it under xvfb-run -a); without one the cycles that would open
// it are skipped. Exits non-zero if any child failed.

#include "ClapHost.h"

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace kelto::clap::test
{
namespace
{
    using namespace std::chrono_literals;

    enum class Editor
    {
        never,
        closedFirst,
        openAtRelease
    };

    struct Scenario
    {
        Editor editor;
        bool processing, unloadModule;
    };

    constexpr std::array<Scenario, 12> scenarios { { { Editor::never, false, false },
                                                     { Editor::never, true, false },
                                                     { Editor::closedFirst, false, false },
                                                     { Editor::closedFirst, true, false },
                                                     { Editor::openAtRelease, false, false },
                                                     { Editor::openAtRelease, true, false },
                                                     { Editor::never, false, true },
                                                     { Editor::never, true, true },
                                                     { Editor::closedFirst, false, true },
                                                     { Editor::closedFirst, true, true },
                                                     { Editor::openAtRelease, false, true },
                                                     { Editor::openAtRelease, true, true } } };

    bool runCycle (std::unique_ptr<Module>& module, Display* display, const Scenario& scenario)
    {
        if (module == nullptr)
            module = std::make_unique<Module> (KELTO_CLAP_PATH);

        if (! module->isLoaded())
        {
            std::fprintf (stderr, "load failed: %s\n", module->getError().c_str());
            return false;
        }

        {
            Host host (*module);

            if (! host.create() || ! host.activate (48000.0, 256))
                return false;

            Window window = 0;
            auto* gui = host.gui();

            if (scenario.editor != Editor::never)
            {
                window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 720, 440, 0, 0, 0);
                XMapWindow (display, window);
                XSync (display, False);
                clap_window parent {};
                parent.api = CLAP_WINDOW_API_X11;
                parent.x11 = window;

                if (! gui->create (host.getPlugin(), CLAP_WINDOW_API_X11, false)
                    || ! gui->set_parent (host.getPlugin(), &parent) || ! gui->show (host.getPlugin()))
                    return false;
            }

            if (scenario.processing && ! host.startProcessing())
                return false;

            Host::Channels audio (2, std::vector<float> (256, 0.25f));
            InputEvents in;
            in.add (3, 3151480, 0.4);
            OutputEvents out;

            for (int i = 0; i < 8; ++i)
            {
                if (scenario.processing && host.process (audio, in, out) != CLAP_PROCESS_CONTINUE)
                    return false;

                host.pumpTimers();
                std::this_thread::sleep_for (5ms);
            }

            if (scenario.editor == Editor::closedFirst)
                gui->destroy (host.getPlugin());

            // Hosts stop and deactivate before destroying; the editor may still be open.
            if (scenario.processing)
                host.stopProcessing();
            host.deactivate();
            host.destroy();

            if (window != 0)
            {
                XDestroyWindow (display, window);
                XSync (display, False);
            }
        }

        if (scenario.unloadModule)
            module.reset();

        return true;
    }

    int runChild (int first, int count)
    {
        // As hosts do: an error is not the end of the process (see the editor test).
        XInitThreads();
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        auto* display = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;
        std::unique_ptr<Module> module;

        for (int cycle = first; cycle < first + count; ++cycle)
        {
            const auto& scenario = scenarios[(size_t) cycle % scenarios.size()];

            if (scenario.editor != Editor::never && display == nullptr)
                continue;

            if (! runCycle (module, display, scenario))
            {
                std::fprintf (stderr, "cycle %d failed\n", cycle);
                return 1;
            }
        }

        module.reset();

        if (display != nullptr)
            XCloseDisplay (display);

        return 0;
    }
} // namespace
} // namespace kelto::clap::test

int main (int argc, char** argv)
{
    using namespace std::chrono_literals;
    const auto numCycles = argc > 1 ? std::atoi (argv[1]) : 120;
    const auto perProcess = std::max (1, argc > 2 ? std::atoi (argv[2]) : 12);

    std::printf ("%d cycles, %d per process%s\n",
                 numCycles,
                 perProcess,
                 std::getenv ("DISPLAY") != nullptr ? "" : " (no X display: editor scenarios skipped)");
    int failures = 0;

    for (int first = 0; first < numCycles; first += perProcess)
    {
        const auto count = std::min (perProcess, numCycles - first);
        std::fflush (stdout);
        const auto child = fork();

        if (child < 0)
        {
            std::perror ("fork");
            return 1;
        }

        if (child == 0)
            _exit (kelto::clap::test::runChild (first, count));

        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 120s;

        while (waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf (stderr, "cycles %d..%d hung\n", first, first + count - 1);
                kill (child, SIGKILL);
                waitpid (child, &status, 0);
                status = -1;
                break;
            }

            std::this_thread::sleep_for (10ms);
        }

        if (status != 0)
        {
            ++failures;
            std::fprintf (stderr, "cycles %d..%d failed (status %d)\n", first, first + count - 1, status);
        }
    }

    std::printf ("%d of %d processes failed\n", failures, (numCycles + perProcess - 1) / perProcess);
    return failures == 0 ? 0 : 1;
}
