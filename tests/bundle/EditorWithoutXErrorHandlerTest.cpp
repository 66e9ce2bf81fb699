// Many hosts install no X error handler, so that Xlib's default one ends them at the first X
// error, and some run where no window manager does. Here the host is both: its editor opens and
// closes on an X server of its own without a window manager (ctest gives it one), and the test
// passes only if the process lives to report it.

#include "EditorHost.h"

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;

    class EditorWithoutXErrorHandler : public EditorWindow
    {
    protected:
        EditorWithoutXErrorHandler() { xErrorHandling = kelto::test::XErrors::fatal; }

        // What the fault needs, before the plug-in is loaded.
        void checkDisplay() override
        {
            const auto problem = kelto::test::whyNotABareServer (hostWindow->display);
            ASSERT_TRUE (problem.empty()) << problem;
        }
    };

    TEST_F (EditorWithoutXErrorHandler, OpensAndClosesWhereNoWindowManagerRuns)
    {
        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE ("opening " + std::to_string (opening + 1));

            auto view = createView();
            ASSERT_NE (view, nullptr);
            ASSERT_TRUE (attach (*view));

            // The plug-in's X connection is read here: an error would end the process now.
            frame().pumpFor (500ms);
            EXPECT_EQ (editorWindows().size(), 1u) << "the editor is not embedded in the host window";

            closeView (view, 200ms);
            EXPECT_TRUE (editorWindows().empty()) << "the editor's window outlived its view";
        }
    }
} // namespace
} // namespace kelto::vst3::test
