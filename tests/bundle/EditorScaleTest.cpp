/*
 * Checks that a content scale of 2 doubles the editor and draws it anew at that scale, not as a 1x
 * bitmap blown up. One attached view is set to scale 1 and then 2. After each setting the test
 * checks the size the view reports and its X window's size, and captures that window. The 2x
 * capture must then show enough fine detail, and when averaged back down to half size it must come
 * close to the 1x capture.
 */
#include "EditorHost.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tests/support/WindowPicture.h"

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;
    using kelto::test::capture;
    using kelto::test::Picture;
    using kelto::test::savePng;
    using kelto::test::shareOfDetailedCells;

    /** The mean difference per channel between the large picture, averaged over 2 x 2 cells, and
        the small one: small when both show the same editor. */
    double meanDifferenceHalved (const Picture& large, const Picture& small)
    {
        double sum = 0.0;

        // The loops walk the small picture, so the large one must be at least twice as wide and
        // twice as high; the test asserts this before calling. Small pixel (3, 5) is compared with
        // large pixels (6, 10), (7, 10), (6, 11) and (7, 11).
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const auto average =
                        (large.at (2 * x, 2 * y)[c] + large.at (2 * x + 1, 2 * y)[c]
                         + large.at (2 * x, 2 * y + 1)[c] + large.at (2 * x + 1, 2 * y + 1)[c])
                        / 4.0;
                    sum += std::abs (average - small.at (x, y)[c]);
                }

        // Divides by every channel of every small pixel, so the result is an average per channel;
        // for a 100 x 50 picture that is 15000 terms.
        return sum / (3.0 * small.width * small.height);
    }

    TEST_F (EditorWindow, ContentScaleTwoDoublesTheViewAndDrawsItSharp)
    {
        auto* display = hostWindow->display;
        auto view = createView();
        ASSERT_NE (view, nullptr);
        FUnknownPtr<IPlugViewContentScaleSupport> scaleSupport (view);
        ASSERT_TRUE (scaleSupport) << "the view takes no content scale";

        ASSERT_TRUE (attach (*view));

        struct Case
        {
            IPlugViewContentScaleSupport::ScaleFactor scale;
            int width, height;
        };

        // Filled in the order of the cases, so index 0 holds scale 1 and index 1 holds scale 2;
        // the binding of small and large below relies on that order.
        Picture pictures[2];
        const Case cases[] = { { 1.0f, kelto::test::editorWidth, kelto::test::editorHeight },
                               { 2.0f, 2 * kelto::test::editorWidth, 2 * kelto::test::editorHeight } };

        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE ("scale " + std::to_string (c.scale));

            EXPECT_EQ (scaleSupport->setContentScaleFactor (c.scale), kResultTrue);
            // Gives the view time to resize its window and repaint before the size is read and the
            // window captured.
            frame().pumpFor (600ms);

            ViewRect size;
            ASSERT_EQ (view->getSize (&size), kResultOk);
            EXPECT_EQ (size.getWidth(), c.width);
            EXPECT_EQ (size.getHeight(), c.height);
            EXPECT_EQ (view->canResize(), kResultFalse);

            const auto children = editorWindows();
            ASSERT_EQ (children.size(), 1u);
            pictures[i] = capture (display, children.front());
            EXPECT_EQ (pictures[i].width, c.width);
            EXPECT_EQ (pictures[i].height, c.height);
        }

        const auto& [small, large] = pictures;
        ASSERT_EQ (large.width, 2 * small.width);
        ASSERT_EQ (large.height, 2 * small.height);
        EXPECT_TRUE (savePng (large, KELTO_TEST_ARTEFACTS_DIR "/editor-vst3-scale2.png"));

        // Text edges and knob arcs drawn at the scale give many cells of mixed colour; a doubled
        // bitmap gives none. Halved again, the picture is the one drawn at scale 1.
        const auto detailed = shareOfDetailedCells (large);
        RecordProperty ("detailedCells", std::to_string (detailed));
        EXPECT_GT (detailed, 0.02);
        const auto difference = meanDifferenceHalved (large, small);
        RecordProperty ("meanDifferenceHalved", std::to_string (difference));
        // Allows a small average difference per channel, since edges drawn at 2x will not average
        // to exactly the 1x pixels.
        EXPECT_LT (difference, 2.0);

        closeView (view, 100ms);
    }
} // namespace
} // namespace kelto::vst3::test
