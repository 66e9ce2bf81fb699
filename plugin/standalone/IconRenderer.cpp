// Draws the application icon with the editor's own theme and knob, as PNG files for the desktop.
// Usage: kelto_icon_renderer <output directory> <size>...  writes <size>.png for each size.

#include "ui/KeltoLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Builds one square icon in four layers: the background's rounded square, a glow over it, an
// outline, and the knob drawn by the editor's look-and-feel.
juce::Image renderIcon (int size)
{
    const auto& theme = kelto::ui::mutableTheme();
    // The image starts cleared to transparent, so the pixels outside the rounded corners stay
    // see-through.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);

    const auto bounds = image.getBounds().toFloat();
    // The corner radius is 18% of the width; a 256 px icon gets 46.08 px corners.
    const auto corner = bounds.getWidth() * 0.18f;
    g.setColour (theme.background);
    g.fillRoundedRectangle (bounds, corner);

    // The editor's header glow, scaled to the icon.
    const auto centre = bounds.getCentre();
    // This is a radial gradient from the centre to the bottom edge, so its radius is half the
    // height and it fades to full transparency there.
    g.setGradientFill (juce::ColourGradient (theme.secondary.withAlpha ((juce::uint8) 0x40),
                                             centre,
                                             theme.background.withAlpha ((juce::uint8) 0),
                                             centre.withY (bounds.getBottom()),
                                             true));
    g.fillRoundedRectangle (bounds, corner);

    g.setColour (theme.outline);
    // Stroking half a pixel inside keeps the outline within the image. The width scales with the
    // size but is never below 1; 256 px gives 2.
    g.drawRoundedRectangle (bounds.reduced (0.5f), corner, juce::jmax (1.0f, bounds.getWidth() / 128.0f));

    // The frequency knob, drawn by the editor's look-and-feel at its default setting.
    kelto::ui::KeltoLookAndFeel lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // The slider is never shown; it only supplies the default rotary angles and the object the
    // drawing call reads.
    const auto params = knob.getRotaryParameters();
    // A 256 px icon gets an inset of 26, so the knob fills the middle 204 px square.
    const auto inset = juce::roundToInt (bounds.getWidth() * 0.1f);
    const auto area = image.getBounds().reduced (inset);
    lookAndFeel.drawRotarySlider (g,
                                  area.getX(),
                                  area.getY(),
                                  area.getWidth(),
                                  area.getHeight(),
                                  0.62f,
                                  params.startAngleRadians,
                                  params.endAngleRadians,
                                  knob);
    return image;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <output directory> <size>...\n", argv[0]);
        return 2;
    }

    // JUCE's GUI is initialised before any image, graphics or font is used.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    directory.createDirectory();

    for (int i = 2; i < argc; ++i)
    {
        const auto size = juce::String (argv[i]).getIntValue();
        // A non-numeric argument reads as 0 and is rejected along with anything outside 16 to
        // 1024; files already written for earlier sizes stay.
        if (size < 16 || size > 1024)
        {
            std::fprintf (stderr, "bad icon size: %s\n", argv[i]);
            return 2;
        }

        const auto file = directory.getChildFile (juce::String (size) + ".png");
        // The old file is deleted first, because FileOutputStream writes after the existing
        // contents.
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (renderIcon (size), out))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }

    return 0;
}
