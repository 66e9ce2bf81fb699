#pragma once

#include "plugin/ParameterIDs.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <random>
#include <vector>

namespace kelto::test
{
/** Sets a parameter in its own units (hertz, percent, decibels; 0 or 1 for the bypass), as a
    host or a control does. */
inline void setPlainValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

inline void setParameter (RingProcessor& processor, const char* id, float value)
{
    setPlainValue (*processor.apvts.getParameter (id), value);
}

/** The value the audio thread reads for a parameter. */
inline float rawValue (RingProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

/** The processor's four parameters in host order, for programs that automate all of them. */
inline std::vector<juce::RangedAudioParameter*> allParameters (RingProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> parameters;

    for (const auto* id : { ID::freq, ID::mix, ID::output, ID::bypass })
        parameters.push_back (processor.apvts.getParameter (id));

    return parameters;
}

/** A normalised value for random automation: the extremes of the range as often as its inside. */
inline float randomNormalisedValue (std::mt19937& rng)
{
    switch (std::uniform_int_distribution<int> (0, 3) (rng))
    {
        case 0:
            return 0.0f;
        case 1:
            return 1.0f;
        default:
            return std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
    }
}

/** Whether an output sample stays within what any setting allows for its input: mix and
    crossfade only blend within the input's magnitude, and the output gain scales that up to the
    top of its range at most. The gain ramp adds its step once per sample in single precision,
    so on its way up it can pass its target by the rounding it gathers (up to 2.3e-5 of the
    value, over 960 steps at 48 kHz) before its last step lands on the target exactly. */
class OutputBound
{
public:
    explicit OutputBound (RingProcessor& processor)
        : largestGain (juce::Decibels::decibelsToGain (
            processor.apvts.getParameter (ID::output)->getNormalisableRange().end))
    {
    }

    bool holds (float input, float output) const
    {
        return std::abs (output) <= largestGain * std::abs (input) * rampSlack + 1.0e-7f;
    }

private:
    static constexpr float rampSlack = 1.0f + 1.0e-4f;
    float largestGain;
};
} // namespace kelto::test
