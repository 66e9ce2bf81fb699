#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelto::ui
{
/** A rotary slider bound to one parameter, with its caption above and its value text below.

    For the keyboard and screen readers the knob is its slider alone: it takes the focus, is
    titled with the parameter's name, and moves by a step of its travel per key, each press one
    gesture for the host. The caption and the container stay out of the accessibility tree. */
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (juce::AudioProcessorValueTreeState& state,
                 const juce::String& parameterID,
                 const juce::String& captionText);
    ~LabeledKnob() override;

    void lookAndFeelChanged() override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The part a focus outline goes around: the caption, the dial and its value, as wide as
        the knob is tall at most (the mix and output knobs sit in wide cells). */
    juce::Rectangle<int> getOutlinedArea() const;

    /** What a screen reader calls the control of a parameter: the parameter's own name, as
        hosts show it. */
    static juce::String titleOf (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    /** Fractions of the knob's travel that one key press moves it. */
    static constexpr double keyStep = 0.01;
    static constexpr double fineKeyStep = 0.001;
    static constexpr double pageKeyStep = 0.1;

private:
    /** The slider with the keyboard of a knob: steps of its normalised travel, not of the
        parameter's interval (0.01 Hz on a 5 kHz range would take half a million presses). */
    class Dial : public juce::Slider
    {
    public:
        Dial();

        bool keyPressed (const juce::KeyPress& key) override;
        void lookAndFeelChanged() override;

    private:
        void moveToProportion (double proportion);
        void keepValueBoxOutOfTheWay();
    };

    void applyCaptionStyle();

    Dial slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
} // namespace kelto::ui
