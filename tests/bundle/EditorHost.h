#pragma once

#include "BundleTestSupport.h"
#include "HostWindow.h"

#include <cstdlib>
#include <optional>

namespace kelto::vst3::test
{
/** What a host sets up to show a plug-in's editor in its window: the frame that embeds the view
    and serves it a run loop, and a host context that offers that run loop. Made before the
    instance, so that it outlives everything that refers to it; when it goes, even after a failed
    assertion, the factory is handed back to the headless host before the frame goes.
*/
struct EditorHost
{
    explicit EditorHost (const HostWindow& window) : frame (window.display, window.window) {}

    PlugFrame frame;
    HostContext host { &frame };
    const HeadlessAgain headlessAgain;
};

/** The editor tests: each opens a host window on the X server that ctest provides through
    xvfb-run, with the host set up to show an editor there and an instance made for it.
*/
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; ctest runs this test under xvfb-run";

        hostWindow.emplace (xErrorHandling);
        ASSERT_TRUE (hostWindow->isOpen()) << "cannot open the X display";
        checkDisplay();
        if (HasFatalFailure())
            return;

        editorHost.emplace (*hostWindow);
        instance = makeInstance (&editorHost->host);
        ASSERT_NE (instance, nullptr);
    }

    void TearDown() override
    {
        instance = nullptr;
        editorHost.reset();
        RecordProperty ("xErrors", kelto::test::XErrorCounter::total());
    }

    /** What a test needs of the X display, checked before the plug-in is loaded. */
    virtual void checkDisplay() {}

    /** A new view of the editor, not yet attached: a host asks it about its size first. */
    Steinberg::IPtr<Steinberg::IPlugView> createView()
    {
        auto view =
            Steinberg::owned (instance->getController().createView (Steinberg::Vst::ViewType::kEditor));
        if (view == nullptr)
            ADD_FAILURE() << "the controller made no editor view";
        return view;
    }

    /** Attaches a view to the host window through the frame, as a host shows an editor. */
    ::testing::AssertionResult attach (Steinberg::IPlugView& view)
    {
        if (view.setFrame (&frame()) != Steinberg::kResultOk)
            return ::testing::AssertionFailure() << "the view refused the frame";

        if (view.attached (reinterpret_cast<void*> (hostWindow->window),
                           Steinberg::kPlatformTypeX11EmbedWindowID)
            != Steinberg::kResultTrue)
            return ::testing::AssertionFailure() << "the view would not attach to the host window";

        return ::testing::AssertionSuccess();
    }

    /** Closes a view as a host closes the editor, then lets the framework's messages run. */
    void closeView (Steinberg::IPtr<Steinberg::IPlugView>& view, std::chrono::milliseconds settle)
    {
        EXPECT_EQ (view->removed(), Steinberg::kResultOk);
        view->setFrame (nullptr);
        view = nullptr;
        frame().pumpFor (settle);
    }

    PlugFrame& frame() { return editorHost->frame; }
    std::vector<Window> editorWindows() const
    {
        return getChildWindows (hostWindow->display, hostWindow->window);
    }

    kelto::test::XErrors xErrorHandling = kelto::test::XErrors::handled;

    // In this order, so that the instance goes first and the window last.
    std::optional<HostWindow> hostWindow;
    std::optional<EditorHost> editorHost;
    std::unique_ptr<PluginInstance> instance;
};
} // namespace kelto::vst3::test
