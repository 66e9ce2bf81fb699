/*
 * Opens the editor twice in the host's X window while an audio thread processes. Each time it
 * checks the view's platform support, reported size and fixed size. It also checks that the view
 * joins the frame's run loop and that events run through that loop, that exactly one child window
 * of the editor's size is embedded, and that closing the view removes that window.
 */
#include "EditorHost.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;

    TEST_F (EditorWindow, OpensInAnX11WindowWhileProcessingAndReopens)
    {
        auto* display = hostWindow->display;
        const auto window = hostWindow->window;
        auto& frame = this->frame();
        ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));

        {
            // A second opening checks that a new view works after the first one was closed and
            // removed.
            for (int opening = 0; opening < 2; ++opening)
            {
                SCOPED_TRACE ("opening " + std::to_string (opening + 1));

                auto view = createView();
                ASSERT_NE (view, nullptr);

                EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
                ViewRect size;
                ASSERT_EQ (view->getSize (&size), kResultOk);
                EXPECT_EQ (size.getWidth(), kelto::test::editorWidth);
                EXPECT_EQ (size.getHeight(), kelto::test::editorHeight);
                EXPECT_EQ (view->canResize(), kResultFalse);

                ASSERT_TRUE (attach (*view));
                EXPECT_GT (frame.runLoop.getNumEventHandlers(), 0u)
                    << "the view did not join the host's run loop";

                // Counted here, so only events dispatched while the frame is pumped alongside
                // audio count towards the check below.
                const auto eventsBefore = frame.runLoop.getNumDispatchedEvents();

                {
                    AudioThread audio (*instance, 10ms); // about real time at 44.1 kHz
                    // The first opening gets longer, which leaves room for work done only when the
                    // editor first loads.
                    frame.pumpFor (opening == 0 ? 1000ms : 300ms);
                    EXPECT_GT (audio.numBlocks.load(), 0);
                    EXPECT_EQ (audio.numFailures.load(), 0);
                }

                EXPECT_GT (frame.runLoop.getNumDispatchedEvents(), eventsBefore)
                    << "the plug-in's messages and timers never ran through the run loop";

                const auto children = getChildWindows (display, window);
                ASSERT_EQ (children.size(), 1u) << "the editor is not embedded in the host window";
                XWindowAttributes attributes {};
                XGetWindowAttributes (display, children.front(), &attributes);
                EXPECT_EQ (attributes.width, kelto::test::editorWidth);
                EXPECT_EQ (attributes.height, kelto::test::editorHeight);

                closeView (view, 100ms);
                EXPECT_TRUE (editorWindows().empty()) << "the editor's window outlived its view";
            }
        }
    }
} // namespace
} // namespace kelto::vst3::test
