/*
 * Checks the processor's fixed answers to a host: its name, its MIDI and precision flags, zero
 * latency and tail before and after prepare, its single stereo bus pair, which channel layouts it
 * accepts, and that a host reset leaves the carrier's phase where it was. The last test compares
 * the processor's output with the reference ring model run over the same samples.
 */
#include "plugin/ParameterIDs.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/RingModel.h"

#include <gtest/gtest.h>

TEST (ProcessorShell, FixedAnswers)
{
    RingProcessor processor;
    EXPECT_EQ (processor.getName(), JucePlugin_Name);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // Preparing must not change latency or tail, so a host reading them after prepare still sees
    // zeros.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (ProcessorShell, BusesAreStereoInputAndOutput)
{
    RingProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    const auto* in = processor.getBus (true, 0);
    const auto* out = processor.getBus (false, 0);
    EXPECT_EQ (in->getName(), "Input");
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_EQ (in->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (out->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (in->isEnabledByDefault());
    EXPECT_TRUE (out->isEnabledByDefault());
    // The bus pair is fixed, so no bus can be added or removed.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    const auto disabled = Set::disabled();

    struct Case
    {
        const char* what;
        Set in, out;
        bool accepted;
    };

    // A layout is accepted only when both buses are enabled and carry the same set, mono or
    // stereo; discrete channel sets are refused even with one or two channels.
    const Case cases[] = {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "LCR", Set::createLCR(), Set::createLCR(), false },
        { "quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
        { "one discrete channel", Set::discreteChannels (1), Set::discreteChannels (1), false },
        { "two discrete channels", Set::discreteChannels (2), Set::discreteChannels (2), false },
        { "input disabled", disabled, Set::stereo(), false },
        { "output disabled", Set::stereo(), disabled, false },
        { "both disabled", disabled, disabled, false },
    };

    RingProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // A layout that is missing a bus on either side is refused.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInputBus));

    juce::AudioProcessor::BusesLayout noOutputBus;
    noOutputBus.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutputBus));
}

TEST (ProcessorShell, HostResetKeepsTheCarrierRunning)
{
    RingProcessor processor;
    juce::MidiBuffer midi;
    processor.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // 64 samples of silence advance the carrier before the reset.
    processor.processBlock (buffer, midi);
    processor.reset();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 1.0f);
    processor.processBlock (buffer, midi);

    // The law, with the reset not restarting anything: 64 samples of silence, then ones.
    kelto::test::RingModel model;
    model.prepare (44100.0);
    kelto::test::Channels silence (2, std::vector<float> (64, 0.0f));
    // Only the frequency is taken from the processor; the model runs its own 64 silent samples, so
    // its carrier ends up where the processor's should be.
    const kelto::test::RingSettings held { processor.apvts.getRawParameterValue (ID::freq)->load() };
    model.process (silence, held);
    // With ones as input, the first output sample is the carrier at sample 64; a reset that
    // restarted the carrier would give its starting value instead.
    EXPECT_EQ (buffer.getSample (0, 0), model.nextCarrier());
}
