/*
 * Checks the user-interface styling against fixed expectations: the colour and size values of the
 * obsidian theme and of the shared theme record, the typefaces monoFont and sansFont pick, the
 * colours KeltoLookAndFeel installs for stock JUCE widgets, and the pixels its rotary-slider
 * drawing produces. Table-driven cases pair a label with a pointer to a Theme member or a colour
 * ID, so one loop checks any number of fields, and SCOPED_TRACE labels each failure with its field
 * or case. The look-and-feel tests take their expectations from mutableTheme(), so they agree with
 * the first test only while that shared record still holds the obsidian values.
 */
#include "UiTestSupport.h"

#include "ui/KeltoLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
using kelto::ui::Theme;

struct ColourField
{
    const char* name;
    // Pointer to a colour member, applied with .* to both theme objects in the test below.
    juce::Colour Theme::*field;
    // Expected colour as a packed ARGB word, turned into a juce::Colour for the comparison.
    juce::uint32 argb;
};

// A Theme colour member left out of this table is not checked by any test here.
const ColourField colourFields[] = {
    { "background", &Theme::background, 0xff0c0c0e },
    { "panel", &Theme::panel, 0xff141417 },
    { "panelRaised", &Theme::panelRaised, 0xff1a1a1e },
    { "track", &Theme::track, 0xff26262b },
    { "outline", &Theme::outline, 0xff34343b },
    { "accent", &Theme::accent, 0xffe8b24c },
    { "accentBright", &Theme::accentBright, 0xfff3d38a },
    { "accentDim", &Theme::accentDim, 0xffc9922f },
    { "accentDeep", &Theme::accentDeep, 0xff8a2f1c },
    { "secondary", &Theme::secondary, 0xff37b9a8 },
    { "secondaryBright", &Theme::secondaryBright, 0xff7fe6d6 },
    { "text", &Theme::text, 0xffeceae6 },
    { "textDim", &Theme::textDim, 0xffa6988a },
    { "textFaint", &Theme::textFaint, 0xff6f6357 },
    { "danger", &Theme::danger, 0xffff5c4d },
    { "success", &Theme::success, 0xff8fcb6e },
};

struct SizeField
{
    const char* name;
    float Theme::*field;
    float value;
};

const SizeField sizeFields[] = {
    { "spacing", &Theme::spacing, 12.0f },
    { "trackWidthRatio", &Theme::trackWidthRatio, 0.16f },
    { "radius", &Theme::radius, 6.0f },
    { "titleFontSize", &Theme::titleFontSize, 22.0f },
    { "headingFontSize", &Theme::headingFontSize, 15.0f },
    { "labelFontSize", &Theme::labelFontSize, 12.0f },
    { "bodyFontSize", &Theme::bodyFontSize, 11.0f },
    { "smallFontSize", &Theme::smallFontSize, 10.0f },
};

TEST (Theme, ObsidianValuesAndSharedRecordAgree)
{
    // obsidianTheme() is held by value and the shared record by reference, so the test sees the
    // shared record's current contents.
    const auto obsidian = kelto::ui::obsidianTheme();
    const auto& shared = kelto::ui::mutableTheme();

    for (const auto& f : colourFields)
    {
        SCOPED_TRACE (f.name);
        EXPECT_EQ (obsidian.*f.field, juce::Colour (f.argb));
        EXPECT_EQ (shared.*f.field, juce::Colour (f.argb));
    }

    for (const auto& f : sizeFields)
    {
        SCOPED_TRACE (f.name);
        EXPECT_FLOAT_EQ (obsidian.*f.field, f.value);
        EXPECT_FLOAT_EQ (shared.*f.field, f.value);
    }
}

TEST (Fonts, MonoIsDefaultMonospacedBoldAtGivenHeight)
{
    // The sizes match the small, body, label and title font heights in sizeFields.
    for (auto size : { 10.0f, 11.0f, 12.0f, 22.0f })
    {
        SCOPED_TRACE (size);
        const auto font = kelto::ui::monoFont (size, true);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
        EXPECT_EQ (font.getTypefaceStyle(), "Bold");
        EXPECT_FLOAT_EQ (font.getHeight(), size);
    }
}

TEST (Fonts, SansIsDefaultSansSerifWithStyleFromFlag)
{
    struct Case
    {
        float size;
        bool bold;
        const char* style;
    };

    // One regular and one bold case, so both settings of the flag are checked with the style name
    // JUCE reports for each.
    for (const auto& c : { Case { 11.0f, false, "Regular" }, Case { 22.0f, true, "Bold" } })
    {
        SCOPED_TRACE (c.size);
        const auto font = kelto::ui::sansFont (c.size, c.bold);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getTypefaceStyle(), c.style);
        EXPECT_EQ (font.isBold(), c.bold);
        EXPECT_FLOAT_EQ (font.getHeight(), c.size);
    }
}

TEST (Fonts, ResolveToInstalledTypefaces)
{
    // Text must render on a machine with nothing but the system fonts.
    for (const auto& font : { kelto::ui::monoFont (12.0f, true), kelto::ui::sansFont (22.0f, true) })
    {
        const auto typeface = font.getTypefacePtr();
        // ASSERT ends the test on a null typeface, before the width measurement would use it.
        ASSERT_NE (typeface, nullptr);
        // A positive width for a short string shows the typeface yields glyphs with real advances,
        // not just a name.
        EXPECT_GT (juce::GlyphArrangement::getStringWidth (font, "ZAVI"), 0.0f);
    }
}

TEST (KeltoLookAndFeel, RecoloursStandardWidgetsFromTheme)
{
    // Colours are read back through findColour, so the constructor alone must have installed them;
    // no widget is needed.
    const kelto::ui::KeltoLookAndFeel lf;
    const auto& t = kelto::ui::mutableTheme();

    // Each case pairs a JUCE colour ID with the colour it should resolve to; the popup highlight
    // is the accent at alpha 0x40, 64 of 255 or about a quarter opacity, and the slider text-box
    // outline is fully transparent.
    const struct
    {
        const char* name;
        int id;
        juce::Colour expected;
    } cases[] = {
        { "window background", juce::ResizableWindow::backgroundColourId, t.background },
        { "slider text", juce::Slider::textBoxTextColourId, t.text },
        { "slider text outline", juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { "label text", juce::Label::textColourId, t.text },
        { "combo background", juce::ComboBox::backgroundColourId, t.background },
        { "combo text", juce::ComboBox::textColourId, t.text },
        { "combo outline", juce::ComboBox::outlineColourId, t.outline },
        { "combo arrow", juce::ComboBox::arrowColourId, t.accent },
        { "popup background", juce::PopupMenu::backgroundColourId, t.panel },
        { "popup highlight",
          juce::PopupMenu::highlightedBackgroundColourId,
          t.accent.withAlpha ((juce::uint8) 0x40) },
        { "button off", juce::TextButton::buttonColourId, t.panel },
        { "button on", juce::TextButton::buttonOnColourId, t.accent },
        { "button text off", juce::TextButton::textColourOffId, t.textDim },
        { "button text on", juce::TextButton::textColourOnId, t.background },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // juce::Colour equality compares the exact ARGB value, so even a one-step alpha difference
        // fails.
        EXPECT_EQ (lf.findColour (c.id), c.expected);
    }

    // Everything else keeps JUCE's dark scheme.
    const juce::LookAndFeel_V4 plain;
    // Compared against a freshly built LookAndFeel_V4, whose defaults are JUCE's dark scheme; only
    // the slider thumb colour is sampled.
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId), plain.findColour (juce::Slider::thumbColourId));
}

TEST (KeltoLookAndFeel, DrawsArcKnobLayers)
{
    // A 100 x 100 knob at rest: radius 44 around (50, 50), arcs 7.04 wide on radius 40.48,
    // body radius 32.03. JUCE's default rotary range starts at about 7 o'clock.
    kelto::ui::KeltoLookAndFeel lf;
    juce::Slider slider;
    // Cleared ARGB image, so any pixel the knob never paints stays transparent black.
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        // The Graphics object lives in its own block so it is destroyed, ending the drawing,
        // before pixels are read below.
        juce::Graphics g (image);
        // Value 0.5 between start -0.75π and end 0.75π puts the value angle at 0, straight up;
        // JUCE measures rotary angles clockwise from twelve o'clock, so the value arc covers the
        // left half and the track the right.
        lf.drawRotarySlider (g,
                             0,
                             0,
                             100,
                             100,
                             0.5f,
                             -juce::MathConstants<float>::pi * 0.75f,
                             juce::MathConstants<float>::pi * 0.75f,
                             slider);
    }

    const auto& t = kelto::ui::mutableTheme();
    // With the numbers above: (2, 2) lies about 67.9 from the centre, past radius 44; (9, 50) and
    // (90, 50) lie 41 and 40 from it, inside the arc band 40.48 ± 3.52, on the value side and the
    // track side; (50, 28) and (50, 72) lie 22 above and below it, inside the body, and only the
    // upper one meets the pointer.
    const struct
    {
        const char* name;
        int x, y;
        juce::Colour expected;
    } cases[] = {
        { "outside the knob", 2, 2, juce::Colours::transparentBlack },
        { "body centre", 50, 50, juce::Colour (0xff2e2e32) },
        { "value arc at the left", 9, 50, t.accent },
        { "track at the right", 90, 50, t.track },
        { "pointer straight up at half travel", 50, 28, t.accentBright },
        { "bare body below the centre", 50, 72, juce::Colour (0xff2e2e32) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The small tolerance absorbs antialiasing and blending at edges; on failure the pixel's
        // actual colour is printed.
        EXPECT_LE (kelto::test::channelDistance (image.getPixelAt (c.x, c.y), c.expected), 2)
            << image.getPixelAt (c.x, c.y).toDisplayString (true);
    }
}
} // namespace
