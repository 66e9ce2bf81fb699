#include "EditorHost.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using namespace std::chrono_literals;

    /** An RGB picture of a window, as the X server holds it. */
    struct Picture
    {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;

        const unsigned char* at (int x, int y) const
        {
            return rgb.data() + 3 * ((size_t) y * (size_t) width + (size_t) x);
        }
    };

    int channelOf (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;

        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return mask == 0 ? 0 : (int) (((pixel >> shift) & mask) * 255 / mask);
    }

    Picture capture (Display* display, Window window)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        Picture picture;
        auto* image = XGetImage (display,
                                 window,
                                 0,
                                 0,
                                 (unsigned) attributes.width,
                                 (unsigned) attributes.height,
                                 AllPlanes,
                                 ZPixmap);

        if (image == nullptr)
            return picture;

        picture.width = attributes.width;
        picture.height = attributes.height;
        picture.rgb.reserve ((size_t) (3 * picture.width * picture.height));

        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                picture.rgb.push_back ((unsigned char) channelOf (pixel, image->red_mask));
                picture.rgb.push_back ((unsigned char) channelOf (pixel, image->green_mask));
                picture.rgb.push_back ((unsigned char) channelOf (pixel, image->blue_mask));
            }

        XDestroyImage (image);
        return picture;
    }

    bool savePng (const Picture& picture, const std::string& path)
    {
        auto* file = std::fopen (path.c_str(), "wb");

        if (file == nullptr)
            return false;

        auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        auto* info = png_create_info_struct (png);
        png_init_io (png, file);
        png_set_IHDR (png,
                      info,
                      (png_uint_32) picture.width,
                      (png_uint_32) picture.height,
                      8,
                      PNG_COLOR_TYPE_RGB,
                      PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_DEFAULT,
                      PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);

        for (int y = 0; y < picture.height; ++y)
            png_write_row (png, picture.at (0, y));

        png_write_end (png, nullptr);
        png_destroy_write_struct (&png, &info);
        return std::fclose (file) == 0;
    }

    /** The share of 2 x 2 cells that are not a single colour: zero for a bitmap that was
        drawn at scale 1 and then doubled. */
    double shareOfDetailedCells (const Picture& picture)
    {
        int detailed = 0, cells = 0;

        for (int y = 0; y + 1 < picture.height; y += 2)
            for (int x = 0; x + 1 < picture.width; x += 2, ++cells)
            {
                const auto* a = picture.at (x, y);

                for (const auto* b :
                     { picture.at (x + 1, y), picture.at (x, y + 1), picture.at (x + 1, y + 1) })
                    if (! std::equal (a, a + 3, b))
                    {
                        ++detailed;
                        break;
                    }
            }

        return cells == 0 ? 0.0 : (double) detailed / cells;
    }

    /** The mean difference per channel between the large picture, averaged over 2 x 2 cells, and
        the small one: small when both show the same editor. */
    double meanDifferenceHalved (const Picture& large, const Picture& small)
    {
        double sum = 0.0;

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

        Picture pictures[2];
        const Case cases[] = { { 1.0f, kelto::test::editorWidth, kelto::test::editorHeight },
                               { 2.0f, 2 * kelto::test::editorWidth, 2 * kelto::test::editorHeight } };

        for (size_t i = 0; i < std::size (cases); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE ("scale " + std::to_string (c.scale));

            EXPECT_EQ (scaleSupport->setContentScaleFactor (c.scale), kResultTrue);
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
        EXPECT_LT (difference, 2.0);

        closeView (view, 100ms);
    }
} // namespace
} // namespace kelto::vst3::test
