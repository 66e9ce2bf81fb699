// Instances of the CLAP created and let go again and again, as hosts do when a session closes or
// a plug-in is removed: with the editor never opened, closed first or still open when the
// instance goes, in a host with timers or without (when the framework's own message thread runs
// the editor); while processing or idle; keeping the module loaded or unloading it (deinit, then
// dlclose). The cycles run in child processes: a child that crashes, hangs or reports a
// sanitizer finding counts as a failure.
//
//   kelto_clap_teardown_loop [cycles [cycles-per-process]]
//
// The editor needs an X server (run it under xvfb-run -a); without one the cycles that would open
// it are skipped. Exits non-zero if any child failed.
//
// Built for Windows, the cycles run in this one process (no fork there), chunk after chunk, each
// chunk ending with the module unloaded: a crash ends the program and a hang meets the test's
// time limit. The editor goes into a window of the host's (Win32), whose messages the host pumps.

#include "ClapHost.h"

#ifdef _WIN32
#include "tests/windows/Win32Window.h"
#else
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
        bool processing, unloadModule, hostTimers = true;
    };

    constexpr std::array<Scenario, 16> scenarios { { { Editor::never, false, false },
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
                                                     { Editor::openAtRelease, true, true },
                                                     { Editor::closedFirst, false, false, false },
                                                     { Editor::openAtRelease, true, false, false },
                                                     { Editor::closedFirst, true, true, false },
                                                     { Editor::openAtRelease, false, true, false } } };

#ifdef _WIN32
    using Display = void;

    /** A top-level window of the host's that the editor goes into. */
    class ParentWindow
    {
    public:
        explicit ParentWindow (Display*) : window (kelto::windows::test::makeHostWindow()) {}

        ~ParentWindow()
        {
            if (window != nullptr)
                DestroyWindow (window);
            pumpEvents();
        }

        clap_window get() const
        {
            clap_window parent {};
            parent.api = CLAP_WINDOW_API_WIN32;
            parent.win32 = window;
            return parent;
        }

        /** The host's message loop, run between blocks: the editor's window lives on it. */
        static void pumpEvents() { kelto::windows::test::pumpMessages (0); }

    private:
        HWND window = nullptr;
    };
#else
    /** A top-level window of the host's that the editor goes into. */
    class ParentWindow
    {
    public:
        explicit ParentWindow (Display* displayToUse) : display (displayToUse)
        {
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 720, 440, 0, 0, 0);
            XMapWindow (display, window);
            XSync (display, False);
        }

        ~ParentWindow()
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }

        clap_window get() const
        {
            clap_window parent {};
            parent.api = CLAP_WINDOW_API_X11;
            parent.x11 = window;
            return parent;
        }

        /** The editor's events come through the host's timers or the framework's own thread. */
        static void pumpEvents() {}

    private:
        Display* display;
        Window window = 0;
    };
#endif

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
            Host host (*module, scenario.hostTimers ? HostOptions() : HostOptions::withoutTimers());

            if (! host.create() || ! host.activate (48000.0, 256))
                return false;

            std::unique_ptr<ParentWindow> window;
            auto* gui = host.gui();

            if (scenario.editor != Editor::never)
            {
                window = std::make_unique<ParentWindow> (display);
                const auto parent = window->get();

                if (! gui->create (host.getPlugin(), parent.api, false)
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
                ParentWindow::pumpEvents();
                std::this_thread::sleep_for (5ms);
            }

            if (scenario.editor == Editor::closedFirst)
                gui->destroy (host.getPlugin());

            // Hosts stop and deactivate before destroying; the editor may still be open.
            if (scenario.processing)
                host.stopProcessing();
            host.deactivate();
            host.destroy();

            window.reset();
        }

        if (scenario.unloadModule)
            module.reset();

        return true;
    }

    /** Runs these cycles; `ran` counts those not skipped. */
    int runChild (int first, int count, int& ran)
    {
#ifdef _WIN32
        Display* display = nullptr;
        const bool canOpenEditors = true;
#else
        // As hosts do: an error is not the end of the process (see the editor test).
        XInitThreads();
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        auto* display = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;
        const bool canOpenEditors = display != nullptr;
#endif
        std::unique_ptr<Module> module;

        for (int cycle = first; cycle < first + count; ++cycle)
        {
            const auto& scenario = scenarios[(size_t) cycle % scenarios.size()];

            if (scenario.editor != Editor::never && ! canOpenEditors)
                continue;

            if (! runCycle (module, display, scenario))
            {
                std::fprintf (stderr, "cycle %d failed\n", cycle);
                return 1;
            }

            ++ran;
        }

        module.reset();

#ifndef _WIN32
        if (display != nullptr)
            XCloseDisplay (display);
#endif

        return 0;
    }
} // namespace
} // namespace kelto::clap::test

int main (int argc, char** argv)
{
    using namespace std::chrono_literals;
    const auto numCycles = argc > 1 ? std::atoi (argv[1]) : 120;
    const auto perProcess = std::max (1, argc > 2 ? std::atoi (argv[2]) : 12);

#ifdef _WIN32
    std::printf ("%d cycles, %d per chunk, in this process\n", numCycles, perProcess);
    int ran = 0;

    for (int first = 0; first < numCycles; first += perProcess)
    {
        const auto count = std::min (perProcess, numCycles - first);

        if (kelto::clap::test::runChild (first, count, ran) != 0)
        {
            std::fprintf (stderr, "cycles %d..%d failed\n", first, first + count - 1);
            return 1;
        }
    }

    std::printf ("%d cycles run, all passed\n", ran);
    return ran > 0 ? 0 : 1;
#else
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
        {
            int ran = 0;
            _exit (kelto::clap::test::runChild (first, count, ran));
        }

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
#endif
}
