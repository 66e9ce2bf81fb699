#pragma once

#include "plugin/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// The built LV2 bundle as an LV2 host sees it, through JUCE's LV2 hosting code. The tests'
// environment points HOME at an empty directory, so the only copy of the plug-in that can be
// found is the one in the build tree.
namespace kelto::lv2::test
{
constexpr auto pluginUri = KELTO_LV2_URI;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** The host's LV2 world, made by main() for the whole run. */
juce::LV2PluginFormat& getFormat();

inline std::unique_ptr<juce::AudioPluginInstance> makeInstance()
{
    juce::OwnedArray<juce::PluginDescription> found;
    getFormat().findAllTypesForFile (found, KELTO_LV2_BUNDLE_PATH);

    if (found.size() != 1)
    {
        ADD_FAILURE() << "the bundle holds " << found.size() << " plug-ins";
        return nullptr;
    }

    juce::String error;
    auto instance = getFormat().createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "cannot instantiate: " << error;
    else
        instance->prepareToPlay (sampleRate, blockSize);

    return instance;
}

struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue, testValue;
};

// In order; the test values lie on the parameters' steps.
inline const ExpectedParameter expectedParameters[] = {
    { ID::freq, "Frequency", 1.0f, 5000.0f, 220.0f, 440.0f },
    { ID::mix, "Mix", 0.0f, 100.0f, 100.0f, 35.0f },
    { ID::output, "Output", -24.0f, 12.0f, 0.0f, -6.0f },
    { ID::bypass, "Bypass", 0.0f, 1.0f, 0.0f, 1.0f },
};

enum ParameterIndex
{
    freqIndex,
    mixIndex,
    outputIndex,
    bypassIndex
};

/** One of the plug-in's parameters. LV2 gives them no order; JUCE's host names each by the
    parameter's URI, which is the plug-in's URI and the parameter's ID. */
inline juce::AudioProcessorParameter& getParameter (juce::AudioPluginInstance& instance, int index)
{
    const auto id = juce::String ("des:") + pluginUri + ":" + expectedParameters[index].id;

    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == id)
                return *parameter;

    ADD_FAILURE() << "no parameter " << id;
    static juce::AudioParameterFloat missing {
        juce::ParameterID { "missing", 1 }, "missing", 0.0f, 1.0f, 0.0f
    };
    return missing;
}

/** A value in the parameter's own unit: an LV2 host maps the declared range linearly. */
inline void setValue (juce::AudioPluginInstance& instance, int index, float value)
{
    const auto& expected = expectedParameters[index];
    getParameter (instance, index)
        .setValueNotifyingHost ((value - expected.minimum) / (expected.maximum - expected.minimum));
}

inline float getValue (juce::AudioPluginInstance& instance, int index)
{
    const auto& expected = expectedParameters[index];
    return expected.minimum
           + getParameter (instance, index).getValue() * (expected.maximum - expected.minimum);
}

/** The host's index of the preset with this label, or -1. */
inline int findProgram (juce::AudioPluginInstance& instance, const juce::String& label)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == label)
            return i;

    return -1;
}

/** Runs one block of silence, with which the host hands queued parameter changes over. */
inline void runOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (
        std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}
} // namespace kelto::lv2::test
