#pragma once

#include "PluginProcessor.h"

#include "../ui/FocusRing.h"
#include "../ui/KeltoLookAndFeel.h"
#include "../ui/LabeledKnob.h"
#include "../ui/MeterComponent.h"

/** The plug-in's fixed-size window: header, preset selector, bypass, three knobs and two meters.
    Tab goes through the controls in the order they read (preset, bypass, the three knobs); each
    is a titled element for screen readers, and the meters read-only ones. */
class RingEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit RingEditor (RingProcessor& processorToEdit);
    ~RingEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    RingProcessor& ringProcessor;
    kelto::ui::KeltoLookAndFeel lookAndFeel;

    std::unique_ptr<kelto::ui::LabeledKnob> freqKnob;
    std::unique_ptr<kelto::ui::LabeledKnob> mixKnob;
    std::unique_ptr<kelto::ui::LabeledKnob> outputKnob;

    juce::ComboBox presetBox;
    juce::TextButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    kelto::ui::MeterComponent inputMeter;
    kelto::ui::MeterComponent outputMeter;

    /** The keys that the bypass button and the preset selector lack by themselves. */
    struct ControlKeys : juce::KeyListener
    {
        explicit ControlKeys (RingEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        RingEditor& editor;
    };

    ControlKeys controlKeys { *this };
    kelto::ui::FocusRing focusRing { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingEditor)
};
