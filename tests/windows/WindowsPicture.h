#pragma once

// The editor tests' pictures: a window's client area as it is on the screen, saved as a PNG and
// checked for having been drawn at all.

#include "Win32Window.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kelto::windows::test
{
/** What is on the screen inside the window's client area, as 8-bit RGB rows. */
inline std::vector<unsigned char> capture (HWND window, int width, int height)
{
    POINT origin {};
    ClientToScreen (window, &origin);

    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader = { sizeof (BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();

    std::vector<unsigned char> rgb ((size_t) width * (size_t) height * 3);
    const auto* bgra = static_cast<const unsigned char*> (bits);

    for (size_t i = 0; i < (size_t) width * (size_t) height; ++i)
    {
        rgb[i * 3 + 0] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }

    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return rgb;
}

inline bool writePng (const std::string& path, const std::vector<unsigned char>& rgb, int width, int height)
{
    auto* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return false;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);

    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        std::fclose (file);
        return false;
    }

    png_init_io (png, file);
    png_set_IHDR (png,
                  info,
                  (png_uint_32) width,
                  (png_uint_32) height,
                  8,
                  PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);

    for (int y = 0; y < height; ++y)
        png_write_row (png, rgb.data() + (size_t) y * (size_t) width * 3);

    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return std::fclose (file) == 0;
}

/** The share of pixels that differ from the most common colour. */
inline double shareOfDetail (const std::vector<unsigned char>& rgb)
{
    std::map<unsigned, size_t> counts;

    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        ++counts[(unsigned) rgb[i] << 16 | (unsigned) rgb[i + 1] << 8 | rgb[i + 2]];

    size_t most = 0;

    for (const auto& [colour, count] : counts)
        most = std::max (most, count);

    const auto pixels = rgb.size() / 3;
    return pixels == 0 ? 0.0 : (double) (pixels - most) / (double) pixels;
}

/** Saves the window's client area and checks that something was drawn into it; an empty string
    when it was. */
inline std::string savePicture (HWND window, int width, int height, const std::string& path)
{
    const auto rgb = capture (window, width, height);
    std::string problem;

    if (! writePng (path, rgb, width, height))
        problem = "the picture could not be written to " + path;

    const auto detail = shareOfDetail (rgb);
    std::printf (
        "picture: %s, %.1f %% of it differs from its most common colour\n", path.c_str(), detail * 100.0);

    if (detail < 0.02)
        problem = "the editor drew nothing: the picture is one flat colour";

    return problem;
}
} // namespace kelto::windows::test
