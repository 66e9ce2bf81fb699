// The editor on a scaled desktop, through our CLAP host: without set_scale it opens at the
// desktop's scale, get_size tells the host what is drawn, and set_scale, first or later, wins.
// Runs only on the desktops ctest sets up (tests/support/ScaledDesktop.sh).

#include "ClapTestSupport.h"
#include "tests/support/ScaledDesktop.h"
#include "tests/support/WindowPicture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kelto::clap::test
{
namespace
{
    using namespace std::chrono_literals;
    using kelto::test::editorHeight;
    using kelto::test::editorWidth;

    /** The host's X connection and window for one editor, and its main loop. */
    class DesktopWindow
    {
    public:
        // With nullptr, XOpenDisplay uses the DISPLAY environment variable; a null result is what
        // isOpen reports.
        DesktopWindow() : display (XOpenDisplay (nullptr))
        {
            // As hosts do: Xlib's default handler would end the process on any error.
            XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        }

        ~DesktopWindow()
        {
            // The window is destroyed before the display that owns it is closed.
            if (window != 0)
                XDestroyWindow (display, window);
            if (display != nullptr)
                XCloseDisplay (display);
        }

        bool isOpen() const { return display != nullptr; }

        /** Opens the window, at the size the plug-in asks for, unless it is open; embeds the
            editor in it. */
        ::testing::AssertionResult embed (Host& host, uint32_t width, uint32_t height)
        {
            // The window is created once and reused by later embeds, so only the first call's size
            // applies.
            if (window == 0)
            {
                window =
                    XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
                XMapWindow (display, window);
                // XSync makes sure the window exists on the server before the plug-in is given it
                // as a parent.
                XSync (display, False);
            }

            clap_window parent {};
            parent.api = CLAP_WINDOW_API_X11;
            parent.x11 = window;
            auto* gui = host.gui();

            if (! gui->set_parent (host.getPlugin(), &parent) || ! gui->show (host.getPlugin()))
                return ::testing::AssertionFailure() << "the editor would not go into the window";

            return ::testing::AssertionSuccess();
        }

        void pump (Host& host, std::chrono::milliseconds duration)
        {
            // Each round runs the host's timers, drains X events and sleeps 10 ms, so 400 ms
            // allows about 40 rounds.
            for (const auto end = std::chrono::steady_clock::now() + duration;
                 std::chrono::steady_clock::now() < end;)
            {
                host.pumpTimers();

                // Events are only taken off the queue, not handled.
                while (XPending (display) > 0)
                {
                    XEvent event;
                    XNextEvent (display, &event);
                }

                std::this_thread::sleep_for (10ms);
            }
        }

        /** The editor's own X window: the one the plug-in put into the host's. */
        std::optional<Window> editorWindow() const
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            std::optional<Window> found;

            // XQueryTree returns zero on failure; exactly one child counts as the editor, and zero
            // or several give nullopt.
            if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            {
                if (count == 1)
                    found = children[0];
                XFree (children);
            }

            return found;
        }

        Display* display;
        Window window = 0;
    };

    class ClapEditorOnDesktop : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            desktop = kelto::test::scaledDesktop();

            // scaledDesktop is empty outside the desktops ctest sets up, so the test is skipped
            // there.
            if (! desktop)
                GTEST_SKIP() << "runs on the desktops ctest sets up";

            ASSERT_TRUE (window.isOpen()) << "no X display";
            ASSERT_TRUE (host.create());
            ASSERT_NE (host.gui(), nullptr);
            // SetUp only creates the GUI; each test embeds it itself.
            ASSERT_TRUE (host.gui()->create (host.getPlugin(), CLAP_WINDOW_API_X11, false));
        }

        void TearDown() override
        {
            // Guarded because SetUp may have skipped or failed before the plug-in or its GUI
            // existed.
            if (host.getPlugin() != nullptr && host.gui() != nullptr)
                host.gui()->destroy (host.getPlugin());
        }

        /** What get_size tells the host, and the editor's own X window. */
        void expectSize (int width, int height)
        {
            uint32_t w = 0, h = 0;
            // The size the plug-in reports and the size of its actual X window must both match.
            ASSERT_TRUE (host.gui()->get_size (host.getPlugin(), &w, &h));
            EXPECT_EQ ((int) w, width);
            EXPECT_EQ ((int) h, height);

            const auto editor = window.editorWindow();
            ASSERT_TRUE (editor.has_value()) << "no editor window in the host's";
            const auto size = kelto::test::windowSizeOf (window.display, *editor);
            EXPECT_EQ (size.width, width) << "the editor's X window";
            EXPECT_EQ (size.height, height) << "the editor's X window";
        }

        std::optional<kelto::test::ScaledDesktop> desktop;
        DesktopWindow window;
        Host host { sharedModule() };
    };

    TEST_F (ClapEditorOnDesktop, HostGivingNoScaleGetsTheDesktopScale)
    {
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (host.gui()->get_size (host.getPlugin(), &width, &height));
        EXPECT_EQ ((int) width, desktop->width());
        EXPECT_EQ ((int) height, desktop->height());

        ASSERT_TRUE (window.embed (host, width, height));
        window.pump (host, 600ms);
        expectSize (desktop->width(), desktop->height());

        // A picture is captured only at scale 2, saved among the test artefacts, and must have
        // more than 2% detailed cells.
        if (desktop->scale == 2.0)
        {
            const auto picture = kelto::test::capture (window.display, window.window);
            EXPECT_TRUE (kelto::test::savePng (picture,
                                               std::string (KELTO_TEST_ARTEFACTS_DIR)
                                                   + "/editor-clap-desktop-" + desktop->name + ".png"));
            EXPECT_GT (kelto::test::shareOfDetailedCells (picture), 0.02);
        }
    }

    TEST_F (ClapEditorOnDesktop, HostScalesApplyOverTheDesktopScale)
    {
        // set_scale comes before set_parent, as the extension asks; 1 means 1 whatever the
        // desktop says, and later changes still apply.
        ASSERT_TRUE (host.gui()->set_scale (host.getPlugin(), 1.0));
        ASSERT_TRUE (window.embed (host, editorWidth, editorHeight));
        window.pump (host, 300ms);

        // Going from 1 to 2 and back to 1 checks that a later scale replaces an earlier one in
        // both directions.
        for (const auto scale : { 1.0, 2.0, 1.0 })
        {
            SCOPED_TRACE ("host scale " + std::to_string (scale));
            ASSERT_TRUE (host.gui()->set_scale (host.getPlugin(), scale));
            window.pump (host, 400ms);
            // At scale 2 the expected size is twice editorWidth by twice editorHeight, cast to
            // int.
            expectSize ((int) (editorWidth * scale), (int) (editorHeight * scale));
        }
    }

    TEST_F (ClapEditorOnDesktop, HostileScaleVariableOpensAtOne)
    {
        // The GUI from SetUp is destroyed first, so each create below reads the environment
        // variable again.
        host.gui()->destroy (host.getPlugin());

        for (const auto* hostile : kelto::test::hostileScales)
        {
            SCOPED_TRACE (std::string ("KELTO_ZAVI_SCALE=") + hostile);
            ::setenv (kelto::test::scaleVariable, hostile, 1);
            ASSERT_TRUE (host.gui()->create (host.getPlugin(), CLAP_WINDOW_API_X11, false));

            uint32_t width = 0, height = 0;
            ASSERT_TRUE (host.gui()->get_size (host.getPlugin(), &width, &height));
            EXPECT_EQ ((int) width, editorWidth);
            EXPECT_EQ ((int) height, editorHeight);

            ASSERT_TRUE (window.embed (host, width, height));
            window.pump (host, 400ms);
            expectSize (editorWidth, editorHeight);
            // Destroyed after each value so that the next create starts fresh.
            host.gui()->destroy (host.getPlugin());
        }

        ::unsetenv (kelto::test::scaleVariable);
        // Recreated after the variable is removed, so TearDown still has a GUI to destroy.
        ASSERT_TRUE (host.gui()->create (host.getPlugin(), CLAP_WINDOW_API_X11, false));
    }
} // namespace
} // namespace kelto::clap::test
