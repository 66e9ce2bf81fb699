// Instances created and let go again and again, as hosts do when a session closes, a plug-in is
// removed or the host quits: with the editor never opened, closed first or still open when the
// instance goes; while processing or idle; with or without a host run loop; either half released
// first; keeping the module loaded or unloading it after the instance (its exit entry, then
// dlclose). Teardown meets the framework's own threads and timers, so a fault may show only now
// and then: the cycles run in child processes, and a child that crashes, hangs or reports a
// sanitizer finding counts as a failure.
//
//   kelto_teardown_loop [cycles [cycles-per-process [seed]]]
//
// The editor needs an X server (run it under xvfb-run -a); without one the cycles that would open
// it are skipped. Exits non-zero if any child failed. KELTO_TEARDOWN_GDB=1 prints the threads of
// a hung child before it is killed.
//
// Built for Windows, the cycles run in this one process (no fork there), chunk after chunk, each
// chunk ending with the module unloaded (FreeLibrary) and the host's window gone: a crash ends the
// program and a hang meets the test's time limit. The editor goes into a Win32 window of the
// host's ("HWND"). Windows has no host run loop to offer a view; its scenarios run there without
// one, the host pumping its Win32 messages where the Linux host pumps its run loop (the other
// scenarios only wait, as on Linux), so that every scenario runs on both systems.

#include "BundleTestSupport.h"

#ifdef _WIN32
#include "tests/windows/Win32HostWindow.h"
#else
#include "HostWindow.h"

#include <csignal>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;

    /** What the editor does while the host lets go of the instance. */
    enum class Editor
    {
        never,        ///< never opened
        closedFirst,  ///< opened, then closed before the instance is released
        openAtRelease ///< still open when the instance is released, closed after it
    };

    struct Scenario
    {
        Editor editor;
        bool processing, hostRunLoop, unloadModule;
        PluginInstance::ReleaseOrder releaseOrder;
    };

    // Every combination, except an editor without a host run loop: a Linux host must offer one to
    // a view, and without it the framework's X calls race the host's own in attached().
    constexpr size_t numScenarios = 32;

    constexpr std::array<Scenario, numScenarios> makeScenarios()
    {
        std::array<Scenario, numScenarios> result {};
        size_t n = 0;

        for (auto editor : { Editor::never, Editor::closedFirst, Editor::openAtRelease })
            for (auto hostRunLoop : { false, true })
                for (auto processing : { false, true })
                    for (auto unloadModule : { false, true })
                        for (auto order : { PluginInstance::ReleaseOrder::controllerFirst,
                                            PluginInstance::ReleaseOrder::componentFirst })
                            if (editor == Editor::never || hostRunLoop)
                                result[n++] = { editor, processing, hostRunLoop, unloadModule, order };

        return result;
    }

    constexpr auto scenarios = makeScenarios();

#ifdef _WIN32
    /** The host side of one chunk of cycles: its window, which is the view's frame too, and its
        host context; its message loop stands in for the Linux host's run loop.
    */
    class Host
    {
    public:
        bool hasWindow() const { return window.isOpen(); }

        /** Runs the host's message loop for the given time, or only waits when it has none. */
        void live (const Scenario& scenario, std::chrono::milliseconds duration)
        {
            if (scenario.hostRunLoop)
                window.pumpFor (duration);
            else
                std::this_thread::sleep_for (duration);
        }

        FUnknown* getContext (const Scenario&) { return &context; }

        IPlugFrame* getFrame() { return &window; }

        tresult attach (IPlugView& view) { return view.attached (window.getHandle(), kPlatformTypeHWND); }

    private:
        Win32HostWindow window;
        HostContext context;
    };
#else
    /** The host side of one child process: its window, its frames and its two host contexts. */
    class Host
    {
    public:
        Host()
        {
            if (std::getenv ("DISPLAY") != nullptr)
                window.emplace();

            if (window && window->isOpen())
            {
                frame.emplace (window->display, window->window);
                windowed.emplace (&*frame);
            }
        }

        bool hasWindow() const { return frame.has_value(); }

        /** Runs the host's own loop for the given time, or only waits when it has none. */
        void live (const Scenario& scenario, std::chrono::milliseconds duration)
        {
            if (! scenario.hostRunLoop)
                std::this_thread::sleep_for (duration);
            else if (frame)
                frame->pumpFor (duration);
            else
                runLoop.pumpFor (duration);
        }

        FUnknown* getContext (const Scenario& scenario)
        {
            if (! scenario.hostRunLoop)
                return &headless;

            return windowed ? &*windowed : &runLoopOnly;
        }

        IPlugFrame* getFrame() { return &*frame; }

        tresult attach (IPlugView& view)
        {
            return view.attached (reinterpret_cast<void*> (window->window), kPlatformTypeX11EmbedWindowID);
        }

    private:
        std::optional<HostWindow> window;
        std::optional<PlugFrame> frame;
        HostRunLoop runLoop;
        HostContext headless, runLoopOnly { &runLoop };
        std::optional<HostContext> windowed;
    };
#endif

    bool runCycle (Host& host,
                   VST3::Hosting::Module::Ptr& module,
                   const Scenario& scenario,
                   std::mt19937& random)
    {
        if (module == nullptr)
        {
            std::string error;
            module = loadModule (bundlePath, error);

            if (module == nullptr)
            {
                std::fprintf (stderr, "cannot load %s: %s\n", bundlePath.c_str(), error.c_str());
                return false;
            }
        }

        auto* context = host.getContext (scenario);
        module->getFactory().setHostContext (context);

        {
            PluginInstance instance (module->getFactory(), componentClassID, context);

            if (! instance.getError().empty())
            {
                std::fprintf (stderr, "%s\n", instance.getError().c_str());
                return false;
            }

            if (scenario.processing && ! instance.startProcessing (sampleRate, blockSize))
            {
                std::fprintf (stderr, "the instance refused to start processing\n");
                return false;
            }

            std::optional<AudioThread> audio;

            // Automation too, so that the framework has parameter changes to pass on.
            if (scenario.processing)
                audio.emplace (instance,
                               2ms,
                               [] (long long firstSample) {
                                   return std::vector<ParamChange> {
                                       { freqID, (double) (firstSample / blockSize % 100) / 100.0 }
                                   };
                               });

            IPtr<IPlugView> view;

            if (scenario.editor != Editor::never)
            {
                view = owned (instance.getController().createView (Vst::ViewType::kEditor));

                if (view == nullptr || view->setFrame (host.getFrame()) != kResultOk
                    || host.attach (*view) != kResultTrue)
                {
                    std::fprintf (stderr, "the editor did not open\n");
                    return false;
                }
            }

            // Long enough for the framework's timers to fire a few times, at a different phase
            // of theirs in every cycle.
            host.live (scenario,
                       std::chrono::milliseconds (std::uniform_int_distribution<int> (0, 60) (random)));

            audio.reset();

            const auto closeEditor = [&view]
            {
                view->removed();
                view->setFrame (nullptr);
                view = nullptr;
            };

            if (scenario.editor == Editor::closedFirst)
                closeEditor();

            instance.release (scenario.releaseOrder);

            if (scenario.editor == Editor::openAtRelease)
            {
                // The editor's timers keep running in the meantime.
                host.live (scenario,
                           std::chrono::milliseconds (std::uniform_int_distribution<int> (0, 60) (random)));
                closeEditor();
            }
        }

        // The factory keeps the context it was last given.
        module->getFactory().setHostContext (host.getContext (Scenario {}));

        if (scenario.unloadModule)
            module = nullptr; // the module's exit entry, then dlclose (FreeLibrary on Windows)

        return true;
    }

    /** The cycle a child is in, shared with the parent so that it can name the one that failed;
        on Windows the cycle this process is in.
    */
    std::atomic<int>* currentCycle = nullptr;

    std::string describe (int cycle)
    {
        if (cycle < 0)
            return "no cycle (before the first)";

        const auto& s = scenarios[(size_t) cycle % scenarios.size()];
        const char* editorNames[] = { "no editor", "editor closed first", "editor open at release" };
        return std::string ("cycle ") + std::to_string (cycle) + ": " + editorNames[(int) s.editor]
               + (s.processing ? ", processing" : ", idle")
               + (s.hostRunLoop ? ", host run loop" : ", no run loop")
               + (s.unloadModule ? ", module unloaded" : ", module kept")
               + (s.releaseOrder == PluginInstance::ReleaseOrder::componentFirst ? ", component first"
                                                                                 : ", controller first");
    }

    /** One child's share of the cycles, or one chunk of them on Windows; its exit status is the
        result. `ran` counts the cycles not skipped.
    */
    int runChild (int firstCycle, int numCycles, unsigned seed, int& ran)
    {
        Host host;
        std::mt19937 random (seed + (unsigned) firstCycle);
        VST3::Hosting::Module::Ptr module;

        for (int cycle = firstCycle; cycle < firstCycle + numCycles; ++cycle)
        {
            const auto& scenario = scenarios[(size_t) cycle % scenarios.size()];

            if (scenario.editor != Editor::never && ! host.hasWindow())
                continue;

            currentCycle->store (cycle);

            if (! runCycle (host, module, scenario, random))
                return 1;

            ++ran;
        }

        return 0;
    }

#ifndef _WIN32
    constexpr int hungStatus = -1;

    /** A child that hangs is a failure too: after its time it is shown to gdb, when asked for
        with KELTO_TEARDOWN_GDB, then killed.
    */
    int waitForChild (pid_t child, int numCycles)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10 + numCycles);
        int status = 0;

        while (waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                if (std::getenv ("KELTO_TEARDOWN_GDB") != nullptr)
                {
                    const auto command = "gdb -p " + std::to_string (child)
                                         + " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
                    [[maybe_unused]] const auto result = std::system (command.c_str());
                }

                kill (child, SIGKILL);
                waitpid (child, &status, 0);
                return hungStatus;
            }

            std::this_thread::sleep_for (20ms);
        }

        return status;
    }

    const char* describe (int status, char* buffer, size_t size)
    {
        if (status == hungStatus)
            std::snprintf (buffer, size, "hung");
        else if (WIFSIGNALED (status))
            std::snprintf (buffer, size, "signal %d", WTERMSIG (status));
        else
            std::snprintf (buffer, size, "exit status %d", WEXITSTATUS (status));

        return buffer;
    }
#endif
} // namespace
} // namespace kelto::vst3::test

int main (int argc, char** argv)
{
    using namespace kelto::vst3::test;

    const auto numCycles = argc > 1 ? std::atoi (argv[1]) : 160;
    const auto cyclesPerProcess = std::max (1, argc > 2 ? std::atoi (argv[2]) : 16);
    const auto seed = argc > 3 ? (unsigned) std::strtoul (argv[3], nullptr, 10) : std::random_device {}();

#ifdef _WIN32
    std::printf ("%d cycles, %d per chunk in this process, seed %u\n", numCycles, cyclesPerProcess, seed);

    // A crash ends the program, naming the cycle it happened in, at once: not through a debugger
    // (Wine's would wait for the test's time limit).
    static std::atomic<int> cycleInProcess { -1 };
    currentCycle = &cycleInProcess;
    SetUnhandledExceptionFilter (
        [] (EXCEPTION_POINTERS* exception) -> LONG
        {
            std::printf ("FAILED (exception 0x%08lx) in %s\n",
                         exception->ExceptionRecord->ExceptionCode,
                         describe (currentCycle->load()).c_str());
            std::fflush (nullptr);
            return EXCEPTION_EXECUTE_HANDLER;
        });

    // As Windows hosts do on their UI thread.
    OleInitialize (nullptr);
    int ran = 0;

    for (int first = 0; first < numCycles; first += cyclesPerProcess)
    {
        // The chunk's end unloads the module; the next chunk loads it again.
        if (runChild (first, std::min (cyclesPerProcess, numCycles - first), seed, ran) != 0)
        {
            std::printf ("FAILED in %s\n", describe (currentCycle->load()).c_str());
            return 1;
        }
    }

    OleUninitialize();
    std::printf ("%d cycles run, all passed\n", ran);
    return ran > 0 ? 0 : 1;
#else
    std::printf ("%d cycles, %d per process, seed %u%s\n",
                 numCycles,
                 cyclesPerProcess,
                 seed,
                 std::getenv ("DISPLAY") != nullptr ? "" : " (no X display: editor scenarios skipped)");

    auto* shared =
        mmap (nullptr, sizeof (std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);

    if (shared == MAP_FAILED)
    {
        std::perror ("mmap");
        return 2;
    }

    currentCycle = new (shared) std::atomic<int> { -1 };
    int numProcesses = 0, numFailures = 0;

    for (int first = 0; first < numCycles; first += cyclesPerProcess)
    {
        const auto count = std::min (cyclesPerProcess, numCycles - first);
        currentCycle->store (-1);
        std::fflush (nullptr);
        const auto child = fork();

        if (child == 0)
        {
            int ran = 0;
            _exit (runChild (first, count, seed, ran));
        }

        if (child < 0)
        {
            std::perror ("fork");
            return 2;
        }

        const auto status = waitForChild (child, count);

        ++numProcesses;

        if (status == hungStatus || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        {
            char text[64];
            ++numFailures;
            std::printf ("FAILED (%s) in %s\n",
                         describe (status, text, sizeof (text)),
                         describe (currentCycle->load()).c_str());
            std::fflush (nullptr);
        }
    }

    std::printf ("%d of %d processes failed (%d cycles)\n", numFailures, numProcesses, numCycles);
    return numFailures == 0 ? 0 : 1;
#endif
}
