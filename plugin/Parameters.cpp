/*
 * Turns the float parameters' values into display text and back, and builds the four-parameter
 * layout that the processor's state tree is made from; createLayout attaches the text functions,
 * so frequencyFromText has to read back what frequencyText writes.
 */
#include "Parameters.h"

namespace Params
{
juce::String frequencyText (float hz, int)
{
    // For example, 440 shows as "440.0 Hz" and 1500 as "1.50 kHz".
    if (hz < 1000.0f)
        return juce::String (hz, 1) + " Hz";

    return juce::String (hz / 1000.0f, 2) + " kHz";
}

juce::String percentText (float percent, int)
{
    // The cast truncates toward zero, so 99.9 shows as "99 %".
    return juce::String (static_cast<int> (percent)) + " %";
}

juce::String decibelText (float dB, int)
{
    return juce::String (dB, 1) + " dB";
}

float frequencyFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto value = trimmed.getFloatValue();

    // Whatever follows the number decides the unit; "kHz" is what the display writes
    // from 1000 Hz up, so reading it back must give the value shown.
    const auto unit = trimmed.trimCharactersAtStart ("0123456789.+-eE ").trim().toLowerCase();
    // "5k", "5 kHz" and "5K" all give 5000; a bare "5" stays 5 Hz.
    if (unit.startsWith ("k"))
        return value * 1000.0f;

    return value;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    // A skew of 0.3, below 1, gives more of the control's travel to the low frequencies; values
    // step by 0.01 Hz from 1 to 5000.
    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ID::freq, 1 },
        "Frequency",
        juce::NormalisableRange<float> (1.0f, 5000.0f, 0.01f, 0.3f),
        defaultFrequency,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (frequencyText)
            .withValueFromStringFunction (frequencyFromText)));

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ID::mix, 1 },
        "Mix",
        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
        defaultMix,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (percentText)));

    params.push_back (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ID::output, 1 },
        "Output",
        juce::NormalisableRange<float> (-24.0f, 12.0f, 0.1f, 1.0f),
        defaultOutput,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (decibelText)));

    params.push_back (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ID::bypass, 1 }, "Bypass", false, juce::AudioParameterBoolAttributes()));

    return { params.begin(), params.end() };
}
} // namespace Params
