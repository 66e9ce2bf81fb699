/*
 * Checks the factory presets both as a list and as the processor's programs. Expected names and
 * values come from a separate test table and are compared entry by entry with Presets. Selecting a
 * program writes its three values through the parameters. A ChangeLog listener records every
 * notification the host would receive, in order, so the tests can tell plain value changes from
 * gestures.
 */
#include "plugin/ParameterIDs.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Presets.h"
#include "tests/support/FactoryPresetTable.h"
#include "tests/support/ProcessorDriving.h"

#include <gtest/gtest.h>

namespace
{
const auto& factory = kelto::test::factoryPresets;

using kelto::test::rawValue;
using kelto::test::setParameter;

// Records the order in which the host hears of parameter changes.
struct ChangeLog : juce::AudioProcessorListener
{
    juce::StringArray changes;
    juce::AudioProcessor* processor = nullptr;

    // Looks up the changed parameter by its index and logs its ID, so the log reads as the list of
    // parameters that changed.
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        changes.add (dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index])->getParameterID());
    }
    // The other callbacks log fixed words, so any processor-change notice or gesture during a
    // program change shows up as an extra entry.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
        changes.add ("changed");
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
    {
        changes.add ("begin");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override
    {
        changes.add ("end");
    }
};
} // namespace

TEST (Presets, FactoryListHoldsSixPresetsOfThreeValues)
{
    const auto& presets = Presets::getFactoryPresets();
    ASSERT_EQ (presets.size(), std::size (factory));
    // The same address on a second call shows that the list is built once and kept.
    EXPECT_EQ (&presets, &Presets::getFactoryPresets());

    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (factory[i].name);
        EXPECT_EQ (presets[i].name, factory[i].name);
        ASSERT_EQ (presets[i].values.size(), 3u);
        EXPECT_EQ (presets[i].values[0], std::make_pair (juce::String (ID::freq), factory[i].freq));
        EXPECT_EQ (presets[i].values[1], std::make_pair (juce::String (ID::mix), factory[i].mix));
        EXPECT_EQ (presets[i].values[2], std::make_pair (juce::String (ID::output), factory[i].output));
    }
}

TEST (Presets, ProgramsAreTheFactoryPresets)
{
    RingProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 6);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (rawValue (processor, ID::freq), 220.0f); // construction applies no preset

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (processor.getProgramName (i), factory[i].name);

    // Out-of-range indices, down to the int minimum, give an empty name.
    for (int bad : { -1, 6, 1000, std::numeric_limits<int>::min() })
        EXPECT_EQ (processor.getProgramName (bad), "") << bad;

    // The rename is ignored, and program 0 keeps its factory name.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Slow Tremolo");
}

TEST (Presets, SelectingAProgramAppliesItsValuesAndLeavesBypass)
{
    for (auto bypass : { 0.0f, 1.0f })
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE (juce::String (factory[i].name) + (bypass > 0 ? " bypassed" : ""));
            RingProcessor processor;
            // Bypass is set first and must come through each program change untouched, whether it
            // is on or off.
            setParameter (processor, ID::bypass, bypass);
            processor.setCurrentProgram (i);
            EXPECT_EQ (processor.getCurrentProgram(), i);
            EXPECT_NEAR (rawValue (processor, ID::freq), factory[i].freq, 0.005f);
            EXPECT_NEAR (rawValue (processor, ID::mix), factory[i].mix, 0.005f);
            EXPECT_NEAR (rawValue (processor, ID::output), factory[i].output, 0.005f);
            EXPECT_EQ (rawValue (processor, ID::bypass), bypass);
        }

    RingProcessor processor;
    processor.setCurrentProgram (3);
    // The same preset in normalised 0 to 1 values, the form in which the host sees parameters.
    EXPECT_NEAR (processor.apvts.getParameter (ID::freq)->getValue(), 0.5542f, 1.0e-4f);
    EXPECT_NEAR (processor.apvts.getParameter (ID::mix)->getValue(), 0.7f, 1.0e-4f);
    EXPECT_NEAR (processor.apvts.getParameter (ID::output)->getValue(), 0.6111f, 1.0e-4f);
}

TEST (Presets, HostHearsThreeChangesInOrderWithoutGestures)
{
    RingProcessor processor;
    ChangeLog log;
    processor.addListener (&log);
    processor.setCurrentProgram (2);
    // The listener is removed before the log goes out of scope; the log must then hold only the
    // three IDs, with no begin, end or changed entries.
    processor.removeListener (&log);
    EXPECT_EQ (log.changes, juce::StringArray ({ ID::freq, ID::mix, ID::output }));
}

TEST (Presets, InvalidIndicesAreIgnored)
{
    RingProcessor processor;
    processor.setCurrentProgram (2);
    setParameter (processor, ID::freq, 333.0f);

    for (int bad : { -1, 6, 99, std::numeric_limits<int>::max() })
    {
        // Each bad index leaves both the current program and the hand-set 333 Hz as they were.
        processor.setCurrentProgram (bad);
        EXPECT_EQ (processor.getCurrentProgram(), 2) << bad;
        EXPECT_NEAR (rawValue (processor, ID::freq), 333.0f, 0.005f) << bad;
    }
}

TEST (Presets, ReselectingTheCurrentProgramRestoresAMovedKnob)
{
    RingProcessor processor;
    processor.setCurrentProgram (4);
    setParameter (processor, ID::freq, 80.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 4);

    // Selecting the program that is already current still rewrites its values, taking the
    // frequency from 80 back to 1500.
    processor.setCurrentProgram (4);
    EXPECT_NEAR (rawValue (processor, ID::freq), 1500.0f, 0.005f);
}
