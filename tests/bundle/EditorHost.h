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
    xvfb-run. */
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; ctest runs this test under xvfb-run";

        hostWindow.emplace();
        ASSERT_TRUE (hostWindow->isOpen()) << "cannot open the X display";
    }

    std::optional<HostWindow> hostWindow;
};
} // namespace kelto::vst3::test
