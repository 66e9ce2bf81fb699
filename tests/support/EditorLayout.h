#pragma once

namespace kelto::test
{
/** Where each control of the editor sits at scale 1, as designed: the layout every test of the
    editor's pictures and bounds checks against. */
struct ControlArea
{
    const char* name;
    int x, y, width, height;
};

inline constexpr ControlArea editorLayout[] = {
    { "FREQUENCY", 211, 80, 190, 200 },   { "MIX", 28, 290, 268, 122 },
    { "OUTPUT", 316, 290, 268, 122 },     { "preset selector", 464, 32, 142, 28 },
    { "bypass", 614, 30, 84, 32 },        { "input meter", 612, 90, 36, 322 },
    { "output meter", 656, 90, 36, 322 },
};
} // namespace kelto::test
