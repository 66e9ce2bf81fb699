/*
 * Drives a peak meter: every 33 ms a timer reads one of the feed's two atomic peaks, maps it to a
 * 0..1 bar height on a -60..0 dB scale, and eases the shown level toward it. paint draws the
 * caption strip, the trough and the bar from that level. The screen-reader value converts the same
 * shown level back to dB, so it matches what is drawn, not the raw peak.
 */
#include "MeterComponent.h"

#include "Theme.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
    constexpr int tickPeriodMs = 33;
    constexpr float floorDb = -60.0f;
    constexpr float fallFactor = 0.2f;       // each tick closes a fifth of the gap
    constexpr float dangerThreshold = 0.92f; // about -4.8 dB on the bar's scale
    constexpr int captionHeight = 15;
    constexpr float troughInset = 2.0f;
    constexpr float cornerSize = 3.0f;

    float toBarScale (float peak)
    {
        // Written so that NaN, 0 and negative values all land at the bottom.
        if (! (peak > 0.0f))
            return 0.0f;

        // Maps dB onto 0..1. For example, 0.1 is -20 dB, giving (-20 + 60) / 60 ≈ 0.667. Peaks at
        // or below 0.001 (-60 dB) give 0, and peaks above full scale give more than 1.
        return (juce::jmax (20.0f * std::log10 (peak), floorDb) - floorDb) / -floorDb;
    }
} // namespace

MeterComponent::MeterComponent (const MeterLevels& levelFeed, Mode meterMode, const juce::String& captionText)
    : feed (levelFeed), mode (meterMode), caption (captionText)
{
    startTimer (tickPeriodMs);
}

MeterComponent::~MeterComponent()
{
    stopTimer();
}

void MeterComponent::timerCallback()
{
    const auto& field = mode == Mode::inputLevel ? feed.inputPeak : feed.outputPeak;
    const auto v = toBarScale (field.load (std::memory_order_relaxed));
    // Caps overs at the top; a peak of 2.0 (about +6 dB) would otherwise give about 1.1.
    const auto target = v < 0.0f ? 0.0f : juce::jmin (v, 1.0f);

    // Rises jump straight to the target. Falls close a fifth of the gap per tick, so from 1.0
    // toward silence the bar shows 0.8, 0.64, 0.512 and so on.
    if (displayLevel < target)
        displayLevel = target;
    else
        displayLevel += (target - displayLevel) * fallFactor;

    repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto& t = mutableTheme();

    auto area = getLocalBounds();
    const auto strip = area.removeFromBottom (captionHeight);

    g.setColour (t.textFaint);
    g.setFont (monoFont (t.smallFontSize, true));
    g.drawText (caption, strip.toFloat(), juce::Justification::centred, true);

    const auto trough = area.toFloat().reduced (troughInset);
    g.setColour (t.track);
    g.fillRoundedRectangle (trough, cornerSize);

    const auto barColour = displayLevel > dangerThreshold ? t.danger
                           : mode == Mode::inputLevel     ? t.secondary
                                                          : t.accent;
    // The bar grows up from the trough's bottom by displayLevel of its height.
    const auto bar = trough.withTop (trough.getBottom() - displayLevel * trough.getHeight());
    g.setColour (barColour);
    g.fillRoundedRectangle (bar, cornerSize);
}

float MeterComponent::getDisplayedDb() const
{
    // Inverts the bar scale: a level of 0.5 gives -60 + 30 = -30 dB.
    return floorDb - displayLevel * floorDb;
}

juce::String MeterComponent::getLevelText() const
{
    if (! (displayLevel > 0.0f))
        return "silent";

    return juce::String (getDisplayedDb(), 1) + " dB";
}

std::unique_ptr<juce::AccessibilityHandler> MeterComponent::createAccessibilityHandler()
{
    // Read only, in the bar's own scale; setting it does nothing.
    class Level final : public juce::AccessibilityValueInterface
    {
    public:
        explicit Level (const MeterComponent& m) : meter (m) {}

        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return meter.getDisplayedDb(); }
        juce::String getCurrentValueAsString() const override { return meter.getLevelText(); }
        void setValue (double) override {}
        void setValueAsString (const juce::String&) override {}
        AccessibleValueRange getRange() const override { return { { floorDb, 0.0 }, 0.1 }; }

    private:
        const MeterComponent& meter;
    };

    // A level to read: a screen reader reaches it, the Tab key does not (it wants no focus).
    return std::make_unique<juce::AccessibilityHandler> (
        *this,
        juce::AccessibilityRole::progressBar,
        juce::AccessibilityActions {},
        juce::AccessibilityHandler::Interfaces { std::make_unique<Level> (*this) });
}
} // namespace kelto::ui
