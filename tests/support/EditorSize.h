#pragma once

namespace kelto::test
{
/** The editor's size at scale 1, as users see it: written down once for every test that opens it,
    whichever way the test reaches the plug-in. */
inline constexpr int editorWidth = 720, editorHeight = 440;
} // namespace kelto::test
