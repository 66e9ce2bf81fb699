#pragma once

// Pictures of X windows as the server holds them, and the windows inside one, for the editor tests
// of every format.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kelto::test
{
/** The windows inside a window: a host's, once an editor is embedded in it. */
inline std::vector<Window> getChildWindows (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;

    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        result.assign (children, children + count);
        XFree (children);
    }

    return result;
}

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

inline int channelOf (unsigned long pixel, unsigned long mask)
{
    int shift = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return mask == 0 ? 0 : (int) (((pixel >> shift) & mask) * 255 / mask);
}

inline Picture capture (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    Picture picture;
    auto* image = XGetImage (
        display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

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

inline bool savePng (const Picture& picture, const std::string& path)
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
inline double shareOfDetailedCells (const Picture& picture)
{
    int detailed = 0, cells = 0;

    for (int y = 0; y + 1 < picture.height; y += 2)
        for (int x = 0; x + 1 < picture.width; x += 2, ++cells)
        {
            const auto* a = picture.at (x, y);

            for (const auto* b : { picture.at (x + 1, y), picture.at (x, y + 1), picture.at (x + 1, y + 1) })
                if (! std::equal (a, a + 3, b))
                {
                    ++detailed;
                    break;
                }
        }

    return cells == 0 ? 0.0 : (double) detailed / cells;
}
} // namespace kelto::test
