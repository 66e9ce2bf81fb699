#pragma once

#include "MeterLevels.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelto::ui
{
/** A vertical peak meter on a -60..0 dB scale that polls a MeterLevels feed on its own timer.
    For screen readers it is a read-only element valued in dB; it is no Tab stop. */
class MeterComponent : public juce::Component, public juce::Timer
{
public:
    enum Mode
    {
        inputLevel = 0,
        outputLevel = 1
    };

    MeterComponent (const MeterLevels& levelFeed, Mode meterMode, const juce::String& captionText);
    ~MeterComponent() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What the bar shows, as a screen reader says it: its level in dB, or "silent" when the bar
        is empty (at or below the scale's floor). */
    juce::String getLevelText() const;

private:
    /** The bar's height on its dB scale. */
    float getDisplayedDb() const;

    const MeterLevels& feed;
    const Mode mode;
    juce::String caption;
    float displayLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
} // namespace kelto::ui
