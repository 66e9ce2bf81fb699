#pragma once

// Whether a picture of a window shows the whole editor at a scale: every control drawn where the
// layout puts it at that scale, and, above scale 1, drawn at that scale rather than a 1x bitmap
// whose pixels were repeated to fill the area.

#include "tests/support/EditorLayout.h"
#include "tests/support/EditorSize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kelto::windows::test
{
/** An 8-bit RGB picture, rows top to bottom. */
struct RgbPicture
{
    const std::vector<unsigned char>& rgb;
    int width, height;

    const unsigned char* at (int x, int y) const
    {
        return rgb.data() + 3 * ((size_t) y * (size_t) width + (size_t) x);
    }

    bool same (int x0, int y0, int x1, int y1) const
    {
        const auto* a = at (x0, y0);
        const auto* b = at (x1, y1);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
};

/** The editor's size in pixels at a scale, as a host and the editor round it. */
inline int scaledLength (int length, double scale)
{
    return (int) std::lround (length * scale);
}

/** Of the neighbouring pixels that a picture stretched from scale 1 would have copied from one
    pixel, where something is drawn, the share that are equal: 1 for such a stretched picture, far
    less for one drawn at its scale. The picture's phase against the 1x grid is unknown, so the
    highest share over the possible phases is taken. */
inline double
    repeatedPixelShare (const RgbPicture& picture, double scale, int x0, int y0, int width, int height)
{
    double highest = 0.0;

    for (int phase = 0; phase < (int) std::ceil (scale); ++phase)
    {
        long pairs = 0, equal = 0;

        const auto count = [&] (int xa, int ya, int xb, int yb, int xc, int yc, int xd, int yd)
        {
            // Only where the four pixels around the pair are not one flat colour.
            if (picture.same (xa, ya, xb, yb) && picture.same (xb, yb, xc, yc)
                && picture.same (xc, yc, xd, yd))
                return;

            ++pairs;
            equal += picture.same (xb, yb, xc, yc) ? 1 : 0;
        };

        for (int y = y0 + 1; y + 2 < y0 + height; ++y)
            for (int x = x0 + 1; x + 2 < x0 + width; ++x)
            {
                const auto sourceOf = [&] (int p) { return (int) std::floor ((p + phase) / scale); };

                if (sourceOf (x) == sourceOf (x + 1))
                    count (x - 1, y, x, y, x + 1, y, x + 2, y);

                if (sourceOf (y) == sourceOf (y + 1))
                    count (x, y - 1, x, y, x, y + 1, x, y + 2);
            }

        if (pairs > 0)
            highest = std::max (highest, (double) equal / (double) pairs);
    }

    return highest;
}

/** The share of the pixels in an area of the layout, scaled and offset, that meet the test. */
template <typename PixelTest>
double shareOfArea (const RgbPicture& picture,
                    const kelto::test::ControlArea& area,
                    double scale,
                    int xOffset,
                    int yOffset,
                    PixelTest&& meets)
{
    const auto x0 = xOffset + scaledLength (area.x, scale), y0 = yOffset + scaledLength (area.y, scale);
    const auto w = scaledLength (area.width, scale), h = scaledLength (area.height, scale);
    long count = 0;

    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            count += meets (picture.at (x, y)) ? 1 : 0;

    return (double) count / ((double) w * (double) h);
}

/** Empty when the picture holds the whole editor at this scale with its top-left corner at the
    offset: the title, the preset's name and BYPASS are written in light text; each control's
    area, scaled, lies inside the picture and has something drawn in it (pixels well apart from
    the background, beyond the header's faint glow); and above scale 1, the knobs are not a 1x
    picture stretched, unless Windows stretches it (a host that is not DPI-aware). Otherwise what is wrong. */
inline std::string checkWholeEditor (const std::vector<unsigned char>& rgb,
                                     int width,
                                     int height,
                                     double scale,
                                     bool stretchedByWindows = false,
                                     int xOffset = 0,
                                     int yOffset = 0)
{
    const RgbPicture picture { rgb, width, height };
    const unsigned char background[] = { 0x0c, 0x0c, 0x0e };
    constexpr int apartFromBackground = 20;
    constexpr double leastDrawnShare = 0.05, mostRepeatedShare = 0.9;

    if (rgb.size() < (size_t) width * (size_t) height * 3)
        return "the picture is smaller than its size";

    const auto editorWidth = scaledLength (kelto::test::editorWidth, scale);
    const auto editorHeight = scaledLength (kelto::test::editorHeight, scale);

    if (xOffset < 0 || yOffset < 0 || xOffset + editorWidth > width || yOffset + editorHeight > height)
        return "the picture (" + std::to_string (width) + " x " + std::to_string (height)
               + ") cannot hold the editor at scale " + std::to_string (scale) + " ("
               + std::to_string (editorWidth) + " x " + std::to_string (editorHeight) + ")";

    // Texts in the text colour where the editor writes them: the title, the preset's name and the
    // bypass button's caption.
    constexpr kelto::test::ControlArea texts[] = {
        { "title", 20, 28, 100, 30 },
        { "preset's name", 464, 32, 100, 28 },
        { "BYPASS caption", 614, 30, 84, 32 },
    };
    constexpr int brightText = 100;
    constexpr double leastTextShare = 0.02;

    const auto isBright = [] (const unsigned char* p) {
        return std::min ({ p[0], p[1], p[2] }) > brightText;
    };
    const auto isApart = [&] (const unsigned char* p)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs ((int) p[c] - (int) background[c]) > apartFromBackground)
                return true;

        return false;
    };

    for (const auto& text : texts)
        if (shareOfArea (picture, text, scale, xOffset, yOffset, isBright) < leastTextShare)
            return std::string ("the ") + text.name + " is not written where it belongs at scale "
                   + std::to_string (scale);

    for (const auto& area : kelto::test::editorLayout)
    {
        const auto share = shareOfArea (picture, area, scale, xOffset, yOffset, isApart);

        if (share < leastDrawnShare)
            return std::string ("nothing of the ") + area.name + " is drawn where it belongs at scale "
                   + std::to_string (scale) + " (" + std::to_string (share * 100.0) + " % of its area)";

        // Only the knobs are curves and text through and through; a meter or a box is a
        // rectangle whose straight edges repeat along themselves at any scale.
        const auto isKnob = std::strcmp (area.name, "FREQUENCY") == 0 || std::strcmp (area.name, "MIX") == 0
                            || std::strcmp (area.name, "OUTPUT") == 0;

        if (scale > 1.0 && isKnob && ! stretchedByWindows)
        {
            const auto repeated = repeatedPixelShare (picture,
                                                      scale,
                                                      xOffset + scaledLength (area.x, scale),
                                                      yOffset + scaledLength (area.y, scale),
                                                      scaledLength (area.width, scale),
                                                      scaledLength (area.height, scale));

            if (repeated > mostRepeatedShare)
                return std::string ("the ") + area.name + " is a 1x picture stretched: "
                       + std::to_string (repeated * 100.0) + " % of its pixels repeat their neighbours";
        }
    }

    return {};
}
} // namespace kelto::windows::test
