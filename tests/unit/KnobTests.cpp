/*
 * Checks the labeled knob on its own: that its caption is styled from the shared theme, that its
 * slider is attached to a processor parameter, and how it divides its area between the two. The
 * helpers reach the slider and the caption by child position, first and second, so a change in the
 * order the knob adds them breaks every test here. Each test undoes its theme and look-and-feel
 * changes before it ends.
 */
#include "UiTestSupport.h"
#include "plugin/ParameterIDs.h"

#include "plugin/PluginProcessor.h"
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace
{
juce::Slider& sliderOf (kelto::ui::LabeledKnob& knob)
{
    // A dynamic_cast to a reference throws std::bad_cast if the child at this position is of
    // another type.
    return dynamic_cast<juce::Slider&> (*knob.getChildComponent (0));
}

juce::Label& captionOf (kelto::ui::LabeledKnob& knob)
{
    return dynamic_cast<juce::Label&> (*knob.getChildComponent (1));
}

void expectThemeCaptionStyle (juce::Label& label)
{
    const auto& t = kelto::ui::mutableTheme();
    const auto font = label.getFont();
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (font.getHeight(), t.labelFontSize);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), t.textDim);
}

TEST (LabeledKnob, CaptionAboveBoundRotarySlider)
{
    RingProcessor processor;
    kelto::ui::LabeledKnob knob (processor.apvts, ID::freq, "FREQUENCY");

    auto& label = captionOf (knob);
    EXPECT_EQ (label.getText(), "FREQUENCY");
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    expectThemeCaptionStyle (label);

    auto& slider = sliderOf (knob);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 72);
    EXPECT_EQ (slider.getTextBoxHeight(), 16);

    // The attachment gives the slider the parameter's range and value.
    EXPECT_DOUBLE_EQ (slider.getMinimum(), 1.0);
    // The range and the starting value come from the frequency parameter: 1 to 5000, starting at
    // 220, which is displayed as "220.0 Hz".
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 5000.0);
    EXPECT_NEAR (slider.getValue(), 220.0, 1.0e-3);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "220.0 Hz");
}

TEST (LabeledKnob, CaptionTakesTopSixteenPixels)
{
    RingProcessor processor;
    kelto::ui::LabeledKnob knob (processor.apvts, ID::mix, "MIX");

    const struct
    {
        int width, height;
        juce::Rectangle<int> caption, slider;
    } cases[] = {
        { 190, 200, { 0, 0, 190, 16 }, { 0, 16, 190, 184 } },
        { 268, 122, { 0, 0, 268, 16 }, { 0, 16, 268, 106 } },
        { 80, 16, { 0, 0, 80, 16 }, { 0, 16, 80, 0 } },
        { 80, 10, { 0, 0, 80, 10 }, { 0, 10, 80, 0 } },
    };

    // The caption takes min(16, height) rows from the top and the slider gets the rest; at 80 by
    // 10 the caption is 10 high and the slider is 0 high at y 10.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        knob.setSize (c.width, c.height);
        EXPECT_EQ (captionOf (knob).getBounds(), c.caption);
        EXPECT_EQ (sliderOf (knob).getBounds(), c.slider);
    }
}

TEST (LabeledKnob, LookAndFeelChangeKeepsCaptionStyle)
{
    RingProcessor processor;
    juce::Component parent;
    kelto::ui::LabeledKnob knob (processor.apvts, ID::output, "OUTPUT");
    parent.addAndMakeVisible (knob);

    juce::LookAndFeel_V4 onKnob, onParent;
    onKnob.setColour (juce::Label::textColourId, juce::Colours::red);
    onParent.setColour (juce::Label::textColourId, juce::Colours::green);

    // A label colour set on the knob's own look-and-feel, and then on its parent's, must not
    // override the theme's caption colour.
    knob.setLookAndFeel (&onKnob);
    expectThemeCaptionStyle (captionOf (knob));

    knob.setLookAndFeel (nullptr);
    parent.setLookAndFeel (&onParent);
    expectThemeCaptionStyle (captionOf (knob));

    // Reset here because the look-and-feels are declared after the components and so are destroyed
    // first, while they would still be in use.
    parent.setLookAndFeel (nullptr);
}

TEST (LabeledKnob, LookAndFeelChangeRereadsTheme)
{
    // A re-themed UI only has to send a look-and-feel change for the captions to follow.
    RingProcessor processor;
    kelto::ui::LabeledKnob knob (processor.apvts, ID::mix, "MIX");

    auto& theme = kelto::ui::mutableTheme();
    // A full copy of the theme, put back before the checks so that later tests see the original
    // values.
    const auto saved = theme;
    theme.textDim = juce::Colours::orange;
    theme.labelFontSize = 15.0f;

    juce::LookAndFeel_V4 other;
    knob.setLookAndFeel (&other);
    const auto colour = captionOf (knob).findColour (juce::Label::textColourId);
    const auto height = captionOf (knob).getFont().getHeight();
    knob.setLookAndFeel (nullptr);
    theme = saved;

    EXPECT_EQ (colour, juce::Colours::orange);
    EXPECT_FLOAT_EQ (height, 15.0f);
}
} // namespace
