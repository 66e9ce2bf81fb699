// The editor in a real X window of the host's, driven by the host's timer: its size at scale 2, a
// screenshot to look at, and a drag by the same tool a user's script would use reaching the host
// as gesture and value events. Needs an X server (ctest runs it under xvfb-run).

#include "ClapTestSupport.h"
#include "tests/support/WindowPicture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kelto::clap::test
{
namespace
{
    using namespace std::chrono_literals;

    /** The host's side of the window: its own X connection and a top-level window. */
    class HostWindow
    {
    public:
        HostWindow()
        {
            // Xlib's default handler ends the process on any error. Hosts install their own,
            // and the framework relies on that: on a server without a window manager it sets
            // properties whose atoms do not exist.
            XInitThreads();
            XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

            // xvfb-run's server resets when its last client leaves and refuses connections
            // meanwhile; the window of a previous test may just have gone.
            for (int attempt = 0; attempt < 40 && display == nullptr; ++attempt)
            {
                if (attempt > 0)
                    std::this_thread::sleep_for (50ms);

                display = XOpenDisplay (nullptr);
            }
        }

        ~HostWindow()
        {
            if (window != 0)
                XDestroyWindow (display, window);
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool open (uint32_t width, uint32_t height)
        {
            if (display == nullptr)
                return false;

            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
            XMapWindow (display, window);
            XSync (display, False);
            return true;
        }

        clap_window clapWindow() const
        {
            clap_window w {};
            w.api = CLAP_WINDOW_API_X11;
            w.x11 = window;
            return w;
        }

        /** Runs the plug-in's timers, drains the window's events and answers flush requests, as a
            host's main loop does; or processes a block each turn, as its audio thread would. */
        void
            pump (Host& host, OutputEvents& sent, std::chrono::milliseconds duration, bool processing = false)
        {
            const auto end = std::chrono::steady_clock::now() + duration;
            Host::Channels audio (2, std::vector<float> (256));
            InputEvents none;

            while (std::chrono::steady_clock::now() < end)
            {
                host.pumpTimers();

                while (display != nullptr && XPending (display) > 0)
                {
                    XEvent event;
                    XNextEvent (display, &event);
                }

                if (processing)
                    host.process (audio, none, sent);
                else if (host.flushRequests.exchange (0) > 0)
                    host.flush (none, sent);

                std::this_thread::sleep_for (10ms);
            }
        }

        Display* display = nullptr;
        Window window = 0;
    };

    TEST (ClapEditor, ScaleTwoScreenshotAndDrag)
    {
        HostWindow window;
        ASSERT_NE (window.display, nullptr) << "no X display";

        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        auto* gui = host.gui();
        ASSERT_NE (gui, nullptr);
        auto* plugin = host.getPlugin();

        EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WAYLAND, false));
        EXPECT_FALSE (gui->create (plugin, CLAP_WINDOW_API_X11, true));

        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_EQ (host.numTimers(), 1u);
        EXPECT_FALSE (gui->can_resize (plugin));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, 720u);
        EXPECT_EQ (height, 440u);

        ASSERT_TRUE (gui->set_scale (plugin, 2.0));
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, 1440u);
        EXPECT_EQ (height, 880u);
        EXPECT_FALSE (gui->set_size (plugin, 800, 600));

        ASSERT_TRUE (window.open (width, height));
        const auto parent = window.clapWindow();
        ASSERT_TRUE (gui->set_parent (plugin, &parent));
        ASSERT_TRUE (gui->show (plugin));

        OutputEvents sent;
        window.pump (host, sent, 1500ms);

        // Drawn at the scale, not a doubled bitmap: text edges and knob arcs give many cells of
        // mixed colour.
        const auto picture = kelto::test::capture (window.display, window.window);
        EXPECT_EQ (picture.width, 1440);
        EXPECT_EQ (picture.height, 880);
        const std::string shot = std::string (KELTO_TEST_ARTEFACTS_DIR) + "/editor-clap-scale2.png";
        ASSERT_TRUE (kelto::test::savePng (picture, shot));
        std::printf ("screenshot: %s\n", shot.c_str());
        EXPECT_GT (kelto::test::shareOfDetailedCells (picture), 0.02);

        // A drag on the frequency knob (the top row's centre), as a user makes it: upwards while
        // the plug-in is idle, when the edits come through request_flush and flush; downwards
        // while it processes, when they come out of process.
        struct Drag
        {
            bool processing;
            int fromY, toY;
        };

        for (const auto& drag : { Drag { false, 360, 260 }, Drag { true, 360, 420 } })
        {
            SCOPED_TRACE (drag.processing ? "processing" : "idle");
            const auto before = host.value (freqNumber);

            if (drag.processing)
            {
                ASSERT_TRUE (host.activate (48000.0, 256));
                ASSERT_TRUE (host.startProcessing());
            }

            const auto w = std::to_string (window.window), x = std::to_string (620);
            const auto command =
                "xdotool mousemove --sync --window " + w + " " + x + " " + std::to_string (drag.fromY)
                + " sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " + w + " " + x + " "
                + std::to_string ((drag.fromY + drag.toY) / 2) + " sleep 0.1 mousemove --window " + w + " "
                + x + " " + std::to_string (drag.toY) + " sleep 0.2 mouseup 1";
            std::atomic<int> result { -1 };
            sent.clear();
            host.flushRequests = 0;
            std::thread user ([&] { result = std::system (command.c_str()); });

            while (result.load() < 0)
                window.pump (host, sent, 50ms, drag.processing);
            user.join();
            window.pump (host, sent, 500ms, drag.processing);
            ASSERT_EQ (result.load(), 0) << command;

            // Begin, at least one value, end: all for the frequency, in that order.
            std::vector<uint16_t> types;
            double lastValue = -1.0;
            for (const auto& e : sent.events())
            {
                EXPECT_EQ (e.paramId, freqNumber);
                if (types.empty() || types.back() != e.type)
                    types.push_back (e.type);
                if (e.type == CLAP_EVENT_PARAM_VALUE)
                    lastValue = e.value;
            }
            EXPECT_EQ (types,
                       (std::vector<uint16_t> { CLAP_EVENT_PARAM_GESTURE_BEGIN,
                                                CLAP_EVENT_PARAM_VALUE,
                                                CLAP_EVENT_PARAM_GESTURE_END }));
            EXPECT_NE (lastValue, before);
            EXPECT_EQ (lastValue > before, drag.toY < drag.fromY);
            EXPECT_DOUBLE_EQ (lastValue, host.value (freqNumber));

            if (drag.processing)
            {
                EXPECT_EQ (host.flushRequests.load(), 0); // nothing waited for a flush
                host.stopProcessing();
                host.deactivate();
            }
        }

        ASSERT_TRUE (gui->hide (plugin));
        gui->destroy (plugin);
        EXPECT_EQ (host.numTimers(), 0u);
    }

    // A host may call these in any order; none of them may hang, crash or leave a timer behind.
    TEST (ClapEditor, AnyOrderOfCalls)
    {
        HostWindow window;
        ASSERT_NE (window.display, nullptr) << "no X display";
        ASSERT_TRUE (window.open (720, 440));
        const auto parent = window.clapWindow();
        OutputEvents sent;

        enum Step
        {
            create,
            parent_,
            show,
            hide,
            destroy,
            pump
        };
        const std::vector<std::vector<Step>> orders {
            { create, show, parent_, pump, destroy },
            { create, destroy },
            { create, parent_, destroy },
            { create, parent_, show, pump, hide, show, pump, hide, destroy },
            { create, parent_, parent_, show, pump, destroy, create, parent_, show, pump, destroy },
            { create, hide, show, destroy, destroy },
            { create, show, pump }, // the instance goes with its editor open
        };

        for (size_t o = 0; o < orders.size(); ++o)
        {
            SCOPED_TRACE ("order " + std::to_string (o));
            Host host (sharedModule());
            ASSERT_TRUE (host.create());
            auto* gui = host.gui();
            auto* plugin = host.getPlugin();

            for (auto step : orders[o])
                switch (step)
                {
                    case create:
                        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
                        break;
                    case parent_:
                        EXPECT_TRUE (gui->set_parent (plugin, &parent));
                        break;
                    case show:
                        EXPECT_TRUE (gui->show (plugin));
                        break;
                    case hide:
                        EXPECT_TRUE (gui->hide (plugin));
                        break;
                    case destroy:
                        gui->destroy (plugin);
                        break;
                    case pump:
                        window.pump (host, sent, 200ms);
                        break;
                }

            if (orders[o].back() == destroy)
            {
                EXPECT_EQ (host.numTimers(), 0u);
            }

            host.destroy();
        }

        // Without an editor, the calls are refused.
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        uint32_t w = 0, h = 0;
        EXPECT_FALSE (host.gui()->get_size (host.getPlugin(), &w, &h));
        EXPECT_FALSE (host.gui()->show (host.getPlugin()));
        EXPECT_FALSE (host.gui()->set_parent (host.getPlugin(), &parent));
    }
} // namespace
} // namespace kelto::clap::test
