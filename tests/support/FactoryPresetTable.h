#pragma once

namespace kelto::test
{
/** The factory presets as users expect them, in program order: written down once for every test
    that checks them, whichever way the test reaches the plug-in. */
struct ExpectedPreset
{
    const char* name;
    float freq, mix, output;
};

// One entry per line: the LV2 tests' CMake file reads the names from here too.
// clang-format off
inline constexpr ExpectedPreset factoryPresets[] = {
    { "Slow Tremolo", 4.0f, 100.0f, 0.0f },
    { "Classic Ring", 220.0f, 100.0f, 0.0f },
    { "Robot Voice", 90.0f, 90.0f, 1.0f },
    { "Metallic Bell", 700.0f, 70.0f, -2.0f },
    { "Clangorous", 1500.0f, 60.0f, -3.0f },
    { "Sci-Fi Sweep", 45.0f, 100.0f, 0.0f },
};
// clang-format on
} // namespace kelto::test
