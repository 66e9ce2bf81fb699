// The editor on a scaled desktop, through the SDK's hosting path: a host that gives no scale
// gets the desktop's, one that gives a scale gets that one, first or later. Runs only on the
// desktops ctest sets up (tests/support/ScaledDesktop.sh).

#include "EditorHost.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tests/support/ScaledDesktop.h"
#include "tests/support/WindowPicture.h"

#include <cstdlib>

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;
    using kelto::test::editorHeight;
    using kelto::test::editorWidth;

    class EditorWindowOnDesktop : public EditorWindow
    {
    protected:
        void SetUp() override
        {
            desktop = kelto::test::scaledDesktop();

            if (! desktop)
                GTEST_SKIP() << "runs on the desktops ctest sets up";

            EditorWindow::SetUp();
        }

        /** What the host is told, and the editor's own X window once the view is attached. */
        void expectSize (IPlugView& view, int width, int height)
        {
            ViewRect size;
            ASSERT_EQ (view.getSize (&size), kResultOk);
            EXPECT_EQ (size.getWidth(), width);
            EXPECT_EQ (size.getHeight(), height);

            const auto children = editorWindows();
            ASSERT_EQ (children.size(), 1u);
            const auto window = kelto::test::windowSizeOf (hostWindow->display, children.front());
            EXPECT_EQ (window.width, width) << "the editor's X window";
            EXPECT_EQ (window.height, height) << "the editor's X window";
        }

        std::optional<kelto::test::ScaledDesktop> desktop;
    };

    TEST_F (EditorWindowOnDesktop, HostGivingNoScaleGetsTheDesktopScale)
    {
        auto view = createView();
        ASSERT_NE (view, nullptr);

        // Asked before it is attached, as hosts do to size their window.
        ViewRect size;
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), desktop->width());
        EXPECT_EQ (size.getHeight(), desktop->height());

        ASSERT_TRUE (attach (*view));
        frame().pumpFor (600ms);
        expectSize (*view, desktop->width(), desktop->height());
        EXPECT_EQ (view->canResize(), kResultFalse);

        // A host that offers another size anyway is given back the one that is drawn.
        ViewRect offered (0, 0, 800, 600);
        EXPECT_EQ (view->checkSizeConstraint (&offered), kResultTrue);
        EXPECT_EQ (offered.getWidth(), desktop->width());
        EXPECT_EQ (offered.getHeight(), desktop->height());

        // At 2x: drawn at the scale, not a 1x bitmap doubled.
        if (desktop->scale == 2.0)
        {
            const auto picture = kelto::test::capture (hostWindow->display, editorWindows().front());
            EXPECT_EQ (picture.width, 2 * editorWidth);
            EXPECT_EQ (picture.height, 2 * editorHeight);
            EXPECT_TRUE (kelto::test::savePng (
                picture, KELTO_TEST_ARTEFACTS_DIR "/editor-vst3-desktop-" + desktop->name + ".png"));
            const auto detailed = kelto::test::shareOfDetailedCells (picture);
            RecordProperty ("detailedCells", std::to_string (detailed));
            EXPECT_GT (detailed, 0.02);
        }

        closeView (view, 100ms);
    }

    TEST_F (EditorWindowOnDesktop, HostScalesApplyOverTheDesktopScale)
    {
        // The host gives its scale before attaching the view, or only once it is shown; either
        // way 1 means 1, whatever the desktop says, and later changes still apply.
        for (const auto beforeAttaching : { true, false })
        {
            SCOPED_TRACE (beforeAttaching ? "scale given before attaching" : "scale given after attaching");
            auto view = createView();
            ASSERT_NE (view, nullptr);
            FUnknownPtr<IPlugViewContentScaleSupport> scaleSupport (view);
            ASSERT_TRUE (scaleSupport);

            if (beforeAttaching)
            {
                EXPECT_EQ (scaleSupport->setContentScaleFactor (1.0f), kResultTrue);
            }

            ASSERT_TRUE (attach (*view));
            frame().pumpFor (300ms);

            for (const auto scale : { 1.0f, 2.0f, 1.0f })
            {
                SCOPED_TRACE ("host scale " + std::to_string (scale));
                EXPECT_EQ (scaleSupport->setContentScaleFactor (scale), kResultTrue);
                frame().pumpFor (400ms);
                expectSize (*view, (int) (editorWidth * scale), (int) (editorHeight * scale));
            }

            closeView (view, 100ms);
        }
    }

    TEST_F (EditorWindowOnDesktop, HostileScaleVariableOpensAtOne)
    {
        for (const auto* hostile : kelto::test::hostileScales)
        {
            SCOPED_TRACE (std::string ("KELTO_ZAVI_SCALE=") + hostile);
            ::setenv (kelto::test::scaleVariable, hostile, 1);
            auto view = createView();
            ASSERT_NE (view, nullptr);
            ASSERT_TRUE (attach (*view));
            frame().pumpFor (400ms);
            expectSize (*view, editorWidth, editorHeight);
            closeView (view, 100ms);
        }

        ::unsetenv (kelto::test::scaleVariable);
    }
} // namespace
} // namespace kelto::vst3::test
