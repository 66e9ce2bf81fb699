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

        {
            EditorHost editorHost (*hostWindow);
            auto& frame = editorHost.frame;
            auto instance = makeInstance (&editorHost.host);
            ASSERT_NE (instance, nullptr);
            ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));

            for (int opening = 0; opening < 2; ++opening)
            {
                SCOPED_TRACE ("opening " + std::to_string (opening + 1));

                auto view = owned (instance->getController().createView (Vst::ViewType::kEditor));
                ASSERT_NE (view, nullptr);

                EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
                ViewRect size;
                ASSERT_EQ (view->getSize (&size), kResultOk);
                EXPECT_EQ (size.getWidth(), kelto::test::editorWidth);
                EXPECT_EQ (size.getHeight(), kelto::test::editorHeight);
                EXPECT_EQ (view->canResize(), kResultFalse);

                ASSERT_EQ (view->setFrame (&frame), kResultOk);
                ASSERT_EQ (view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID),
                           kResultTrue);
                EXPECT_GT (frame.runLoop.getNumEventHandlers(), 0u)
                    << "the view did not join the host's run loop";

                const auto eventsBefore = frame.runLoop.getNumDispatchedEvents();

                {
                    AudioThread audio (*instance, 10ms); // about real time at 44.1 kHz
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

                EXPECT_EQ (view->removed(), kResultOk);
                view->setFrame (nullptr);
                view = nullptr;
                frame.pumpFor (100ms);
                EXPECT_TRUE (getChildWindows (display, window).empty())
                    << "the editor's window outlived its view";
            }
        }

        RecordProperty ("xErrors", kelto::test::XErrorCounter::total());
    }
} // namespace
} // namespace kelto::vst3::test
