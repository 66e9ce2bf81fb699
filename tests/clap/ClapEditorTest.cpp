// The editor in a real X window of the host's, driven by the host's timer: its size at scale 2, a
// screenshot to look at, and a drag by the same tool a user's script would use reaching the host
// as gesture and value events. Needs an X server (ctest runs it under xvfb-run).

#include "ClapTestSupport.h"
#include "tests/support/FactoryPresetTable.h"
#include "tests/support/WindowPicture.h"
#include "tests/support/XErrorCounter.h"
#include "tests/support/XKeyboard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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
        explicit HostWindow (kelto::test::XErrors xErrorHandling = kelto::test::XErrors::handled)
        {
            XInitThreads();

            if (xErrorHandling == kelto::test::XErrors::handled)
                XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
            else
                XSetErrorHandler (nullptr); // Xlib's default: the first X error ends the process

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

        /** Runs the plug-in's timers, the callbacks and flushes it asks for, and drains the
            window's events, as a host's main loop does; and processes a block each turn, as its
            audio thread would, if asked to. */
        void
            pump (Host& host, OutputEvents& sent, std::chrono::milliseconds duration, bool processing = false)
        {
            const auto end = std::chrono::steady_clock::now() + duration;
            Host::Channels audio (2, std::vector<float> (256));
            InputEvents none;

            while (std::chrono::steady_clock::now() < end)
            {
                host.idle (sent);

                while (display != nullptr && XPending (display) > 0)
                {
                    XEvent event;
                    XNextEvent (display, &event);
                    if (onEvent != nullptr)
                        onEvent (event);
                }

                if (processing)
                    host.process (audio, none, sent);

                std::this_thread::sleep_for (10ms);
            }
        }

        /** Drags with the mouse from (x, fromY) to (x, toY) in the window, as a user would, while
            the host goes on pumping. */
        bool drag (Host& host, OutputEvents& sent, int x, int fromY, int toY, bool processing = false)
        {
            const auto w = std::to_string (window), xs = std::to_string (x);
            const auto command = "xdotool mousemove --sync --window " + w + " " + xs + " "
                                 + std::to_string (fromY)
                                 + " sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " + w + " " + xs + " "
                                 + std::to_string ((fromY + toY) / 2) + " sleep 0.1 mousemove --window " + w
                                 + " " + xs + " " + std::to_string (toY) + " sleep 0.2 mouseup 1";
            std::atomic<int> result { -1 };
            std::thread user ([&] { result = std::system (command.c_str()); });

            while (result.load() < 0)
                pump (host, sent, 50ms, processing);
            user.join();
            pump (host, sent, 500ms, processing);
            return result.load() == 0;
        }

        /** Whether a child window of the host's window is on screen. */
        bool showsChild()
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            auto shown = false;

            if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
            {
                for (unsigned int i = 0; i < count; ++i)
                {
                    XWindowAttributes attributes {};
                    if (XGetWindowAttributes (display, children[i], &attributes) != 0
                        && attributes.map_state == IsViewable)
                        shown = true;
                }

                XFree (children);
            }

            return shown;
        }

        Display* display = nullptr;
        Window window = 0;
        /** Sees each event of the host's window that pump() reads. */
        std::function<void (XEvent&)> onEvent;
    };

    /** The frequency knob, the top row's centre, at scale 1. */
    constexpr struct
    {
        int x = 310, y = 180;
    } freqKnob;

    /** The middle of the two level meters' bars, at scale 1: the bars' rounded corners let the
        editor's moving glow through. */
    constexpr struct
    {
        int x0 = 624, y0 = 80, x1 = 680, y1 = 400;

        bool contains (int x) const { return (x >= 624 && x < 636) || (x >= 668 && x < 680); }
    } meterArea;

    /** The kinds of the events sent, repeats folded: a gesture shows as begin, value, end. */
    std::vector<uint16_t> foldedKinds (const OutputEvents& sent, clap_id id)
    {
        std::vector<uint16_t> types;
        for (const auto& e : sent.events())
        {
            EXPECT_EQ (e.paramId, id);
            if (types.empty() || types.back() != e.type)
                types.push_back (e.type);
        }
        return types;
    }

    /** Creates the host's editor, embeds it in the window and shows it, as a host opens one. */
    ::testing::AssertionResult showEditorIn (Host& host, const clap_window& parent)
    {
        auto* gui = host.gui();
        auto* plugin = host.getPlugin();
        if (! gui->create (plugin, CLAP_WINDOW_API_X11, false))
            return ::testing::AssertionFailure() << "gui.create failed";
        if (! gui->set_parent (plugin, &parent))
            return ::testing::AssertionFailure() << "gui.set_parent failed";
        if (! gui->show (plugin))
            return ::testing::AssertionFailure() << "gui.show failed";
        return ::testing::AssertionSuccess();
    }

    const std::vector<uint16_t> oneGesture { CLAP_EVENT_PARAM_GESTURE_BEGIN,
                                             CLAP_EVENT_PARAM_VALUE,
                                             CLAP_EVENT_PARAM_GESTURE_END };

    // Many hosts install no X error handler, and some run where no window manager does. This
    // host is both, on an X server of its own (ctest gives it one): it passes only if the process
    // lives to report it.
    TEST (ClapEditorWithoutXErrorHandler, OpensAndClosesWhereNoWindowManagerRuns)
    {
        HostWindow window (kelto::test::XErrors::fatal);
        ASSERT_NE (window.display, nullptr) << "no X display";

        // What the fault needs, before the plug-in is loaded.
        const auto problem = kelto::test::whyNotABareServer (window.display);
        ASSERT_TRUE (problem.empty()) << problem;
        auto* display = window.display;
        ASSERT_TRUE (window.open (720, 440));
        const auto parent = window.clapWindow();
        OutputEvents sent;

        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE ("opening " + std::to_string (opening + 1));
            Host host (sharedModule());
            ASSERT_TRUE (host.create());
            auto* gui = host.gui();
            auto* plugin = host.getPlugin();

            ASSERT_TRUE (showEditorIn (host, parent));

            // The plug-in's X connection is read here: an error would end the process now.
            window.pump (host, sent, 500ms);
            EXPECT_EQ (kelto::test::getChildWindows (display, window.window).size(), 1u)
                << "the editor is not embedded in the host window";

            EXPECT_TRUE (gui->hide (plugin));
            gui->destroy (plugin);
            window.pump (host, sent, 200ms);
            EXPECT_TRUE (kelto::test::getChildWindows (display, window.window).empty())
                << "the editor's window outlived it";
            host.destroy();
        }
    }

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

        // A drag on the frequency knob, as a user makes it: upwards while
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

            sent.clear();
            host.flushRequests = 0;
            ASSERT_TRUE (window.drag (host, sent, 2 * freqKnob.x, drag.fromY, drag.toY, drag.processing));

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

    /** Each parameter's gesture begins and ends among the events sent. */
    std::map<clap_id, std::pair<int, int>> gesturesIn (const OutputEvents& sent)
    {
        std::map<clap_id, std::pair<int, int>> gestures;
        for (const auto& e : sent.events())
        {
            if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                ++gestures[e.paramId].first;
            if (e.type == CLAP_EVENT_PARAM_GESTURE_END)
                ++gestures[e.paramId].second;
        }
        return gestures;
    }

    // A user's clicks and keys (xdotool) in the embedded editor, with the host's timers driving
    // it: the focus order, the steps, bypass and the preset list from the keyboard, each edit one
    // gesture for the host, and the keys the editor leaves reaching the host's window.
    TEST (ClapEditorKeyboard, KeysReachTheControlsInReadingOrderAndTheHostAsGestures)
    {
        HostWindow window;
        ASSERT_NE (window.display, nullptr) << "no X display";
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        ASSERT_TRUE (window.open (720, 440));
        kelto::test::HostKeys hostKeys (window.display, window.window);
        window.onEvent = [&hostKeys] (XEvent& e) { hostKeys.record (e); };
        ASSERT_TRUE (showEditorIn (host, window.clapWindow()));

        OutputEvents sent;
        window.pump (host, sent, 800ms);
        const auto pump = [&] { window.pump (host, sent, 20ms); };
        using kelto::test::keys;
        using kelto::test::xdotool;

        // A click on the background gives the editor the keys: Tab, Tab is bypass, and Space one
        // gesture that switches it on.
        sent.clear();
        ASSERT_TRUE (
            xdotool (kelto::test::clickThenKeys (window.window, 150, 200, { "Tab", "Tab", "space" }), pump));
        EXPECT_EQ (host.value (bypassNumber), 1.0);
        EXPECT_EQ (foldedKinds (sent, bypassNumber), oneGesture);

        // Tab is the frequency: Up by a hundredth of its travel, Home and End to its ends, each
        // press one gesture.
        sent.clear();
        const auto before = host.value (freqNumber);
        ASSERT_TRUE (xdotool (keys ({ "Tab", "Up" }), pump));
        EXPECT_NEAR (host.value (freqNumber) - before, 0.01, 2.0e-4);
        ASSERT_TRUE (xdotool (keys ({ "Home" }), pump));
        EXPECT_EQ (host.text (freqNumber, host.value (freqNumber)), "1.0 Hz");
        ASSERT_TRUE (xdotool (keys ({ "End" }), pump));
        EXPECT_EQ (host.text (freqNumber, host.value (freqNumber)), "5.00 kHz");
        const auto gestures = gesturesIn (sent);
        ASSERT_EQ (gestures.size(), 1u) << "another parameter moved";
        EXPECT_EQ (gestures.at (freqNumber), std::make_pair (3, 3));

        // Keys the editor does not use reach the host's window; those it uses do not.
        hostKeys.pressed.clear();
        ASSERT_TRUE (xdotool (keys ({ "a", "ctrl+z", "Down" }), pump));
        EXPECT_EQ (hostKeys.pressed, (std::vector<std::string> { "a", "Control_L", "ctrl+z" }));

        // Tab is the mix; then back three to the preset list, which Space opens and the arrows
        // and Enter choose from.
        ASSERT_TRUE (xdotool (keys ({ "Tab", "Home" }), pump));
        EXPECT_EQ (host.text (mixNumber, host.value (mixNumber)), "0 %");
        const auto& chosen = kelto::test::factoryPresets[2];
        ASSERT_TRUE (xdotool (keys ({ "shift+Tab", "shift+Tab", "shift+Tab", "space" }), pump, 40));
        ASSERT_TRUE (xdotool (keys ({ "Down", "Down", "Return" }), pump, 40));
        EXPECT_EQ (host.text (freqNumber, host.value (freqNumber)),
                   std::to_string ((int) chosen.freq) + ".0 Hz")
            << chosen.name;
        EXPECT_EQ (host.text (mixNumber, host.value (mixNumber)), std::to_string ((int) chosen.mix) + " %")
            << chosen.name;

        auto* gui = host.gui();
        EXPECT_TRUE (gui->hide (host.getPlugin()));
        gui->destroy (host.getPlugin());
        window.pump (host, sent, 100ms);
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
    double lastValueSent (const OutputEvents& sent)
    {
        double value = -1.0;
        for (const auto& e : sent.events())
            if (e.type == CLAP_EVENT_PARAM_VALUE)
                value = e.value;
        return value;
    }

    /** Whether any of these callbacks came on the audio thread. */
    bool anyOnAudioThread (const std::vector<HostCall>& calls)
    {
        return std::any_of (
            calls.begin(), calls.end(), [] (const HostCall& c) { return c.role == ThreadRole::audio; });
    }

    // A knob turned while the host processes but sends no blocks (its transport stalled), then
    // processing stops: the edits wait for the host, which is asked for a callback from the audio
    // thread, never for a flush there, and gets them by the flush it is asked for on its main
    // thread.
    TEST (ClapEditor, KnobTurnedWhileProcessingReachesTheHostAfterStop)
    {
        HostWindow window;
        ASSERT_NE (window.display, nullptr) << "no X display";
        ASSERT_TRUE (window.open (720, 440));
        const auto parent = window.clapWindow();

        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        auto* gui = host.gui();
        auto* plugin = host.getPlugin();
        ASSERT_TRUE (showEditorIn (host, parent));
        ASSERT_TRUE (host.activate (48000.0, 256));
        ASSERT_TRUE (host.startProcessing());

        OutputEvents sent;
        window.pump (host, sent, 500ms);
        const auto before = host.value (freqNumber);
        ASSERT_TRUE (window.drag (host, sent, freqKnob.x, freqKnob.y, freqKnob.y - 60));
        EXPECT_TRUE (sent.events().empty()); // no block, no flush while processing
        EXPECT_NE (host.value (freqNumber), before);

        host.stopProcessing();
        EXPECT_GT (host.callbackRequests.load(), 0);
        EXPECT_FALSE (anyOnAudioThread (host.callsNamed ("params.request_flush")));

        window.pump (host, sent, 200ms);
        EXPECT_EQ (foldedKinds (sent, freqNumber), oneGesture);
        EXPECT_DOUBLE_EQ (lastValueSent (sent), host.value (freqNumber));
        const auto flushes = host.callsNamed ("params.request_flush");
        ASSERT_FALSE (flushes.empty());
        EXPECT_EQ (flushes.back().role, ThreadRole::main);

        host.deactivate();
        gui->destroy (plugin);
    }

    // A host whose main loop has no timers (and no file descriptors to watch), like a scanner's
    // helper or a bare embedding host: it is offered the editor, and the editor, driven by the
    // framework's own message thread, draws and takes the mouse. The edits reach the host by
    // request_flush from that thread, which the headers allow.
    TEST (ClapEditor, HostWithoutTimersShowsTheEditorAndItTakesTheMouse)
    {
        HostWindow window;
        ASSERT_NE (window.display, nullptr) << "no X display";
        ASSERT_TRUE (window.open (720, 440));
        const auto parent = window.clapWindow();

        Host host (sharedModule(), HostOptions::withoutTimers());
        ASSERT_TRUE (host.create());
        auto* gui = host.gui();
        auto* plugin = host.getPlugin();
        ASSERT_NE (gui, nullptr);
        EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
        EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
        EXPECT_FALSE (floating);

        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_TRUE (host.callsNamed ("timer_support.register_timer").empty());
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, 720u);
        EXPECT_EQ (height, 440u);
        ASSERT_TRUE (gui->set_parent (plugin, &parent));
        ASSERT_TRUE (gui->show (plugin));

        OutputEvents sent;
        window.pump (host, sent, 1000ms);
        EXPECT_TRUE (window.showsChild());
        const auto picture = kelto::test::capture (window.display, window.window);
        const std::string shot = std::string (KELTO_TEST_ARTEFACTS_DIR) + "/editor-clap-no-timers.png";
        ASSERT_TRUE (kelto::test::savePng (picture, shot));
        std::printf ("screenshot: %s\n", shot.c_str());
        EXPECT_GT (kelto::test::shareOfDetailedCells (picture), 0.02);

        const auto before = host.value (freqNumber);
        ASSERT_TRUE (window.drag (host, sent, freqKnob.x, freqKnob.y, freqKnob.y - 60));
        EXPECT_GT (host.value (freqNumber), before);
        EXPECT_EQ (foldedKinds (sent, freqNumber), oneGesture);
        EXPECT_DOUBLE_EQ (lastValueSent (sent), host.value (freqNumber));
        EXPECT_FALSE (host.callsNamed ("params.request_flush").empty());

        ASSERT_TRUE (gui->hide (plugin));
        window.pump (host, sent, 200ms);
        EXPECT_FALSE (window.showsChild());
        ASSERT_TRUE (gui->show (plugin));
        window.pump (host, sent, 200ms);
        EXPECT_TRUE (window.showsChild());
        gui->destroy (plugin);
        window.pump (host, sent, 200ms);
        EXPECT_FALSE (window.showsChild());

        // And again, then the instance goes with its editor open.
        ASSERT_TRUE (showEditorIn (host, parent));
        window.pump (host, sent, 200ms);
        host.destroy();
    }

    // What a host showed of one editor is not the next editor's: a new one stays hidden when it
    // gets its parent, until the host shows it.
    TEST (ClapEditor, NextEditorHiddenUntilShown)
    {
        HostWindow window;
        ASSERT_NE (window.display, nullptr) << "no X display";
        ASSERT_TRUE (window.open (720, 440));
        const auto parent = window.clapWindow();

        for (const auto& options : { HostOptions(), HostOptions::withoutTimers() })
        {
            SCOPED_TRACE (options.timerSupport ? "with timers" : "without timers");
            Host host (sharedModule(), options);
            ASSERT_TRUE (host.create());
            auto* gui = host.gui();
            auto* plugin = host.getPlugin();
            OutputEvents sent;

            ASSERT_TRUE (showEditorIn (host, parent));
            window.pump (host, sent, 300ms);
            ASSERT_TRUE (window.showsChild());
            gui->destroy (plugin);

            ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
            ASSERT_TRUE (gui->set_parent (plugin, &parent));
            window.pump (host, sent, 300ms);
            EXPECT_FALSE (window.showsChild());
            ASSERT_TRUE (gui->show (plugin));
            window.pump (host, sent, 300ms);
            EXPECT_TRUE (window.showsChild());
            gui->destroy (plugin);
        }
    }

    // A host block longer than the host announced is processed in pieces, and the meters show
    // the peak of the whole block: after a block loud in its first piece and quiet in its
    // second, the editor looks exactly as after the loud piece alone, and not as after the
    // quiet one.
    /** Where two pictures of the meter area differ, for the failure message. */
    std::string differences (const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
    {
        constexpr int perRow = 24; // the pixels taken from each row
        std::string text;
        int count = 0;

        for (size_t i = 0; i + 2 < std::min (a.size(), b.size()); i += 3)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
                if (++count <= 8)
                    text += "row " + std::to_string (meterArea.y0 + (int) (i / 3) / perRow) + " ";

        return std::to_string (count) + " pixels differ: " + text;
    }

    TEST (ClapEditor, SplitBlockMetersShowTheWholeBlocksPeak)
    {
        HostWindow window;
        ASSERT_NE (window.display, nullptr) << "no X display";
        ASSERT_TRUE (window.open (720, 440));
        const auto parent = window.clapWindow();
        constexpr uint32_t announced = 256;

        auto scaled = [] (Host::Channels audio, float gain)
        {
            for (auto& channel : audio)
                for (auto& x : channel)
                    x *= gain;
            return audio;
        };
        // About -10 dB and -30 dB on the meters' -60..0 dB scale.
        const auto loud = scaled (testSignal (announced, 3), 0.6f);
        const auto quiet = scaled (testSignal (announced, 4), 0.06f);

        auto metersAfter = [&] (const std::vector<const Host::Channels*>& pieces, const char* name)
        {
            Host::Channels block (2);
            for (const auto* piece : pieces)
                for (size_t ch = 0; ch < 2; ++ch)
                    block[ch].insert (block[ch].end(), (*piece)[ch].begin(), (*piece)[ch].end());

            Host host (sharedModule());
            EXPECT_TRUE (host.create());
            auto* gui = host.gui();
            auto* plugin = host.getPlugin();
            EXPECT_TRUE (showEditorIn (host, parent));
            EXPECT_TRUE (host.activate (48000.0, announced));
            EXPECT_TRUE (host.startProcessing());
            InputEvents none;
            OutputEvents sent;
            EXPECT_EQ (host.process (block, none, sent), CLAP_PROCESS_CONTINUE);
            window.pump (host, sent, 800ms);

            const auto picture = kelto::test::capture (window.display, window.window);
            const auto shot = std::string (KELTO_TEST_ARTEFACTS_DIR) + "/editor-clap-meters-" + name + ".png";
            EXPECT_TRUE (kelto::test::savePng (picture, shot));
            std::printf ("screenshot: %s\n", shot.c_str());
            host.stopProcessing();
            host.deactivate();
            gui->destroy (plugin);

            // The two meters, on the editor's right: the rest of it may move (its glow does).
            std::vector<unsigned char> meters;
            for (int y = meterArea.y0; y < meterArea.y1 && y < picture.height; ++y)
                for (int x = meterArea.x0; x < meterArea.x1 && x < picture.width; ++x)
                    if (meterArea.contains (x))
                        meters.insert (meters.end(), picture.at (x, y), picture.at (x, y) + 3);
            return meters;
        };

        const auto loudAlone = metersAfter ({ &loud }, "loud");
        const auto split = metersAfter ({ &loud, &quiet }, "split");
        const auto quietAlone = metersAfter ({ &quiet }, "quiet");
        ASSERT_FALSE (loudAlone.empty());
        EXPECT_NE (loudAlone, quietAlone); // the meters show the difference
        EXPECT_TRUE (split == loudAlone) << differences (split, loudAlone);
    }
} // namespace
} // namespace kelto::clap::test
