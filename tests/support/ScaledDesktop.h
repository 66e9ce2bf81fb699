#pragma once

// The desktop an editor-scale test runs on: ctest starts each such test through
// tests/support/ScaledDesktop.sh, on an X server of its own set up as a scaled desktop, and names
// the desktop and the scale an editor must open at there when the host gives none.

#include "EditorSize.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace kelto::test
{
struct ScaledDesktop
{
    std::string name;
    double scale = 1.0;

    int width() const { return (int) std::lround (editorWidth * scale); }
    int height() const { return (int) std::lround (editorHeight * scale); }
};

/** The desktop ctest set up, if any. */
inline std::optional<ScaledDesktop> scaledDesktop()
{
    const auto* name = std::getenv ("KELTO_TEST_DESKTOP");
    const auto* scale = std::getenv ("KELTO_TEST_DESKTOP_SCALE");

    if (name == nullptr || scale == nullptr)
        return std::nullopt;

    return ScaledDesktop { name, std::atof (scale) };
}

/** The variable users set the editor's scale with, and values of it that must give scale 1. */
inline constexpr const char* scaleVariable = "KELTO_ZAVI_SCALE";
inline constexpr const char* hostileScales[] = { "0", "-1", "nan", "inf", "1e9", "garbage" };

struct WindowSize
{
    int width = 0, height = 0;
};

/** A window's size as the X server holds it. */
inline WindowSize windowSizeOf (Display* display, Window window)
{
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    return { attributes.width, attributes.height };
}
} // namespace kelto::test
