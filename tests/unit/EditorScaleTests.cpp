#include "plugin/EditorScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// The rule a plug-in's editor opens by, and the application's window with it: what each
// combination of the variable, the XSettings window scale and Xft.dpi gives.
TEST (EditorScale, FirstSettingThatIsSetDecidesWithinTheHostsRange)
{
    const struct
    {
        const char *variable, *windowScale, *xftDpi;
        float scale;
    } cases[] = {
        { "", "", "", 1.0f }, // a desktop that says nothing
        { "", "", "96", 1.0f },
        { "", "", "192", 2.0f },
        { "", "", "144", 1.5f },
        { "", "", "120.0", 1.25f },
        { "", "2", "", 2.0f },
        { "", "2", "192", 2.0f },  // GNOME and KDE at 2x: both say so
        { "", "1", "120", 1.0f },  // GNOME's larger text: windows stay at 1x, as GTK's do
        { "", "3", "96", 3.0f },   // the window scale wins over Xft.dpi
        { "1", "2", "192", 1.0f }, // the variable wins over both
        { "1.5", "", "192", 1.5f },
        { " 2 ", "", "", 2.0f },    // spaces around a number are the shell's, not the user's
        { "   ", "", "192", 2.0f }, // an empty variable is not set
        { "", "", "48", 1.0f },     // below the range: clamped
        { "0.5", "", "192", 1.0f },
        { "6", "", "", 4.0f }, // above it: clamped
        { "", "", "480", 4.0f },
        { "", "8", "", 4.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (kelto::editorScaleFor ({ c.variable, c.windowScale, c.xftDpi }), c.scale)
            << "variable '" << c.variable << "', window scale '" << c.windowScale << "', Xft.dpi '"
            << c.xftDpi << "'";
}

TEST (EditorScale, HostileValuesGiveOneWhereverTheyAre)
{
    // Nothing a broken setting says may give a huge window or no window at all.
    for (const char* hostile : { "0",
                                 "-2",
                                 "-0",
                                 "nan",
                                 "NaN",
                                 "inf",
                                 "-inf",
                                 "1e9",
                                 "1e999",
                                 "2x",
                                 "two",
                                 "2,0",
                                 "0x2",
                                 "1.5.2",
                                 "--2" })
    {
        SCOPED_TRACE (hostile);
        EXPECT_FLOAT_EQ (kelto::editorScaleFor ({ hostile, "", "" }), 1.0f) << "as the variable";
        EXPECT_FLOAT_EQ (kelto::editorScaleFor ({ hostile, "2", "192" }), 1.0f) << "over a 2x desktop";
        EXPECT_FLOAT_EQ (kelto::editorScaleFor ({ "", hostile, "192" }), 1.0f) << "as the window scale";
        EXPECT_FLOAT_EQ (kelto::editorScaleFor ({ "", "", hostile }), 1.0f) << "as Xft.dpi";
    }

    // Mistakes of units, not a 200x or 2048x desktop: a percentage, Xft/DPI's 1024ths as Xft.dpi.
    EXPECT_FLOAT_EQ (kelto::editorScaleFor ({ "200", "", "" }), 1.0f);
    EXPECT_FLOAT_EQ (kelto::editorScaleFor ({ "", "", "196608" }), 1.0f);
}
} // namespace

TEST (EditorScale, InAWindowTheVariableOverridesTheWindowsDisplay)
{
    const struct
    {
        const char* variable;
        double windowScale;
        float scale;
    } cases[] = {
        { "", 1.0, 1.0f },  { "", 1.5, 1.5f },  { "", 2.0, 2.0f },    { "", 1.25, 1.25f },
        { "2", 1.0, 2.0f }, { "1", 2.0, 1.0f }, { "9", 1.5, 4.0f },   { "nan", 1.5, 1.0f },
        { "", 0.0, 1.0f },  { "", 0.5, 1.0f },  { "", 1000.0, 1.0f }, { "", std::nan (""), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.variable) + " over a window at " + std::to_string (c.windowScale));
        EXPECT_FLOAT_EQ (kelto::editorScaleForWindow ({ c.variable, "", "" }, c.windowScale), c.scale);
    }
}
