#include "LabeledKnob.h"

#include "Theme.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
    constexpr int captionHeight = 16;
    constexpr int textBoxWidth = 72;
    constexpr int textBoxHeight = 16;
    constexpr int maxTitleLength = 64;
} // namespace

LabeledKnob::Dial::Dial()
{
    setWantsKeyboardFocus (true);
}

bool LabeledKnob::Dial::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Keys with other modifiers belong to the host (its shortcuts), so they are not used here.
    if (mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey) && ! mods.isShiftDown())
    {
        showTextBox();
        return true;
    }

    const auto step = mods.isShiftDown() ? fineKeyStep : keyStep;
    const auto code = key.getKeyCode();
    const auto now = valueToProportionOfLength (getValue());

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        moveToProportion (now + step);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        moveToProportion (now - step);
    else if (code == juce::KeyPress::pageUpKey)
        moveToProportion (now + pageKeyStep);
    else if (code == juce::KeyPress::pageDownKey)
        moveToProportion (now - pageKeyStep);
    else if (code == juce::KeyPress::homeKey)
        moveToProportion (0.0);
    else if (code == juce::KeyPress::endKey)
        moveToProportion (1.0);
    else
        return false;

    return true;
}

void LabeledKnob::Dial::moveToProportion (double proportion)
{
    const auto now = getValue();
    auto target = proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion));

    // Where the skew packs the travel tight (near 1 Hz), a step can round to the value it left;
    // it then moves by one interval, so that every press moves the knob.
    const auto interval = getInterval();
    if (interval > 0.0)
    {
        const auto snapped = getMinimum() + interval * std::round ((target - getMinimum()) / interval);
        target = juce::jlimit (getMinimum(), getMaximum(), snapped);

        if (juce::approximatelyEqual (target, now)
            && ! juce::approximatelyEqual (proportion, valueToProportionOfLength (now)))
            target =
                juce::jlimit (getMinimum(),
                              getMaximum(),
                              now + (proportion > valueToProportionOfLength (now) ? interval : -interval));
    }

    if (juce::approximatelyEqual (target, now))
        return;

    // One press is one gesture for the host, as a drag is: begin, the value, end.
    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}

void LabeledKnob::Dial::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged(); // makes the value box anew
    keepValueBoxOutOfTheWay();
}

void LabeledKnob::Dial::keepValueBoxOutOfTheWay()
{
    for (auto* child : getChildren())
    {
        if (auto* valueBox = dynamic_cast<juce::Label*> (child))
        {
            // An editable label is a Tab stop and an element of its own; the knob already says
            // its value, and Enter opens the box for typing.
            valueBox->setWantsKeyboardFocus (false);
            valueBox->setAccessible (false);
            // Typing done or abandoned, the keys go back to the knob.
            valueBox->onEditorHide = [this]
            {
                if (isShowing())
                    grabKeyboardFocus();
            };
        }
    }
}

LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterID,
                          const juce::String& captionText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    addAndMakeVisible (slider);

    label.setText (captionText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    applyCaptionStyle();
    // The caption names the knob (its title below) instead of standing as an element of its own.
    label.setAccessible (false);
    addAndMakeVisible (label);

    attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

    slider.setTitle (titleOf (state, parameterID));
}

juce::String LabeledKnob::titleOf (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    auto* parameter = state.getParameter (parameterID);
    return parameter != nullptr ? parameter->getName (maxTitleLength) : juce::String();
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::applyCaptionStyle()
{
    const auto& t = mutableTheme();
    label.setFont (monoFont (t.labelFontSize, true));
    label.setColour (juce::Label::textColourId, t.textDim);
}

void LabeledKnob::lookAndFeelChanged()
{
    // The caption keeps the theme's look whatever look-and-feel an ancestor installs.
    applyCaptionStyle();
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    label.setBounds (area.removeFromTop (captionHeight));
    slider.setBounds (area);
}

juce::Rectangle<int> LabeledKnob::getOutlinedArea() const
{
    return getLocalBounds().withSizeKeepingCentre (
        juce::jmin (getWidth(), juce::jmax (getHeight(), textBoxWidth)), getHeight());
}

std::unique_ptr<juce::AccessibilityHandler> LabeledKnob::createAccessibilityHandler()
{
    // Only a container: its slider is the element.
    return createIgnoredAccessibilityHandler (*this);
}
} // namespace kelto::ui
