#include "plugin/ParameterIDs.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/RingModel.h"
#include "tests/support/SampleMatch.h"
#include "tests/support/Subnormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using kelto::test::Channels;
using kelto::test::samplesMatch;

/** The carrier the law gives at a sample, counted from a prepare at 44.1 kHz. */
float carrierAt (int sample, float hz)
{
    kelto::test::RingModel carrier;
    carrier.prepare (44100.0);
    for (int i = 0; i < sample; ++i)
        carrier.stepCarrier (hz);
    return carrier.nextCarrier();
}

Channels testSignal (int channels, int n, int offset = 0)
{
    Channels s ((size_t) channels, std::vector<float> ((size_t) n));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            s[(size_t) ch][(size_t) i] =
                0.8f * (float) std::sin (0.031 * (i + offset) * (ch + 1)) + 0.1f * (float) (ch + 1);
    return s;
}

/** A processor and the reference model, fed the same blocks. */
class SignalPath : public ::testing::Test
{
protected:
    RingProcessor processor;
    kelto::test::RingModel model;
    juce::MidiBuffer midi;
    // What the audio thread should use instead of a parameter's own value, where a test says.
    std::optional<float> expectedFreq, expectedMix, expectedOutput;

    struct Outputs
    {
        Channels actual, expected;
    };

    void prepare (double rate, int block = 512)
    {
        processor.prepareToPlay (rate, block);
        model.prepare (rate);
    }

    void set (const char* id, float value) { kelto::test::setParameter (processor, id, value); }

    void setAll (float hz, float mixPercent, float dB, bool off)
    {
        set (ID::freq, hz);
        set (ID::mix, mixPercent);
        set (ID::output, dB);
        set (ID::bypass, off ? 1.0f : 0.0f);
    }

    float raw (const char* id) { return kelto::test::rawValue (processor, id); }

    // One block through both: what the processor wrote and what the law says.
    Outputs run (const Channels& input) { return run (input, input); }

    // The same, with the law fed its own copy of the input.
    Outputs run (const Channels& input, const Channels& lawInput)
    {
        const auto channels = (int) input.size();
        const auto n = channels > 0 ? (int) input[0].size() : 0;
        juce::AudioBuffer<float> buffer (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data(), n);

        processor.processBlock (buffer, midi);

        Outputs out { Channels ((size_t) channels, std::vector<float> ((size_t) n)), lawInput };
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                out.actual[(size_t) ch][(size_t) i] = buffer.getSample (ch, i);

        model.process (out.expected,
                       { expectedFreq.value_or (raw (ID::freq)),
                         expectedMix.value_or (raw (ID::mix)),
                         expectedOutput.value_or (raw (ID::output)),
                         raw (ID::bypass) > 0.5f });
        return out;
    }

    static ::testing::AssertionResult followsLaw (const Outputs& out)
    {
        return samplesMatch (out.expected, out.actual);
    }
};
} // namespace

TEST_F (SignalPath, MatchesTheSignalLawForMixSettings)
{
    const std::tuple<float, float, float> cases[] = {
        { 220.0f, 100.0f, 0.0f }, // pure ring modulation
        { 220.0f, 0.0f, 0.0f },   // input at the output gain
        { 700.0f, 37.5f, -2.0f }, // partial
        { 4.0f, 70.0f, 6.0f },    { 5000.0f, 60.0f, -3.0f },
    };

    for (auto [hz, mixPercent, dB] : cases)
    {
        SCOPED_TRACE (juce::String (hz) + " Hz, " + juce::String (mixPercent) + " %, " + juce::String (dB)
                      + " dB");
        setAll (hz, mixPercent, dB, false);
        prepare (48000.0);
        for (int block = 0; block < 4; ++block)
            EXPECT_TRUE (followsLaw (run (testSignal (2, 512, block * 512))));
    }
}

TEST_F (SignalPath, ZeroMixPassesInputAtGain)
{
    setAll (220.0f, 0.0f, 0.0f, false);
    prepare (44100.0);
    const auto input = testSignal (2, 256);
    const auto out = run (input);
    EXPECT_TRUE (followsLaw (out));
    EXPECT_EQ (out.actual, input);
}

TEST_F (SignalPath, StereoChannelsShareTheCarrier)
{
    prepare (44100.0);
    Channels input (2, std::vector<float> (300, 0.5f));
    const auto out = run (input);
    EXPECT_TRUE (followsLaw (out));
    EXPECT_EQ (out.actual[0], out.actual[1]);
    EXPECT_EQ (out.actual[0][0], 0.0f); // the carrier starts at sin (0)
    EXPECT_NE (out.actual[0][10], 0.0f);
}

TEST_F (SignalPath, CarrierIsContinuousAcrossBlocksOfAnySize)
{
    setAll (1234.5f, 100.0f, 0.0f, false);
    prepare (44100.0);

    const int sizes[] = { 1, 7, 64, 0, 333, 512, 2, 100 };
    int offset = 0;
    for (auto n : sizes)
    {
        SCOPED_TRACE (n);
        EXPECT_TRUE (followsLaw (run (testSignal (2, n, offset))));
        offset += n;
    }
}

TEST_F (SignalPath, PrepareRestartsCarrierAndEndsRampsAtOnce)
{
    prepare (44100.0);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 100))));

    set (ID::bypass, 1.0f);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 100)))); // a fade to dry is under way

    prepare (96000.0);
    const auto out = run (testSignal (2, 64));
    EXPECT_TRUE (followsLaw (out));
    EXPECT_EQ (out.actual[0], testSignal (2, 64)[0]); // fully dry at once

    set (ID::bypass, 0.0f);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 10)))); // the fade back starts
    prepare (48000.0);                                   // and ends here
    const auto restarted = run (Channels (2, std::vector<float> (8, 1.0f)));
    EXPECT_TRUE (followsLaw (restarted));
    EXPECT_EQ (restarted.actual[0][0], 0.0f);
}

TEST_F (SignalPath, OutputGainRampsOver882SamplesAt44k)
{
    setAll (220.0f, 0.0f, 0.0f, false);
    prepare (44100.0);
    const Channels ones (1, std::vector<float> (1000, 1.0f));
    EXPECT_TRUE (followsLaw (run (ones)));

    set (ID::output, 12.0f);
    const auto ramp = run (ones);
    EXPECT_TRUE (followsLaw (ramp));
    const auto& out = ramp.actual[0];
    const auto top = juce::Decibels::decibelsToGain (12.0f);
    EXPECT_NEAR (top, 3.981f, 0.001f);
    EXPECT_NEAR (out[0], 1.0f + (top - 1.0f) / 882.0f, 1.0e-5f);
    EXPECT_NEAR (out[440], 1.0f + (top - 1.0f) * 441.0f / 882.0f, 1.0e-4f);
    EXPECT_LT (out[880], top);
    EXPECT_EQ (out[881], top);
    EXPECT_EQ (out[999], top);
}

TEST_F (SignalPath, GainChangeWhileBypassedIsInaudible)
{
    setAll (220.0f, 100.0f, 0.0f, true);
    prepare (44100.0);
    const auto input = testSignal (2, 512);
    EXPECT_TRUE (followsLaw (run (input)));
    set (ID::output, 12.0f);
    const auto out = run (input);
    EXPECT_TRUE (followsLaw (out));
    EXPECT_EQ (out.actual, input);
}

TEST_F (SignalPath, BypassFadesOver441SamplesAndReversesFromWhereItIs)
{
    setAll (220.0f, 100.0f, 0.0f, false);
    prepare (44100.0);
    const Channels ones (1, std::vector<float> (200, 1.0f));

    set (ID::bypass, 1.0f);
    EXPECT_TRUE (followsLaw (run (ones))); // 200 of 441 steps towards dry

    set (ID::bypass, 0.0f);
    // Back to processed over another 441 samples, starting from the weight reached.
    const Channels more (1, std::vector<float> (500, 1.0f));
    const auto back = run (more);
    EXPECT_TRUE (followsLaw (back));
    const auto& out = back.actual[0];
    const auto w0 = 200.0f / 441.0f - (200.0f / 441.0f) / 441.0f;
    EXPECT_NEAR (out[0], carrierAt (200, 220.0f) * (1.0f - w0) + w0, 1.0e-4f);

    // After the ramp the processed signal is the output again.
    EXPECT_NEAR (out[450], carrierAt (200 + 450, 220.0f), 1.0e-4f);
}

TEST_F (SignalPath, FullyBypassedOutputIsTheInputExactly)
{
    setAll (700.0f, 70.0f, -2.0f, true);
    prepare (44100.0);
    const auto input = testSignal (2, 512);
    EXPECT_TRUE (followsLaw (run (input))); // the fade
    const auto out = run (input);
    EXPECT_TRUE (followsLaw (out));
    EXPECT_EQ (out.actual, input);
}

TEST_F (SignalPath, EmptyBlocksChangeNothingAndReportSilence)
{
    prepare (44100.0);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 100))));

    set (ID::output, -6.0f);
    EXPECT_TRUE (
        followsLaw (run (testSignal (2, 0)))); // sets the new target; the ramp starts with the next samples
    EXPECT_EQ (processor.levels.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.levels.outputPeak.load(), 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 1000, 100))));
}

TEST_F (SignalPath, SilentBufferGivesZeroLevelsAndZeroOutput)
{
    setAll (220.0f, 0.0f, 0.0f, true); // mid fade, so the dry copy is read
    prepare (44100.0);
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    ASSERT_TRUE (buffer.hasBeenCleared());

    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.levels.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.levels.outputPeak.load(), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
}

TEST_F (SignalPath, LevelsArePeaksBeforeAndAfter)
{
    EXPECT_EQ (processor.levels.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.levels.outputPeak.load(), 0.0f);

    setAll (220.0f, 0.0f, -6.0f, false);
    prepare (44100.0);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 1000)))); // past the gain ramp
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (1, 10, -0.75f);
    buffer.setSample (0, 20, 0.5f);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.levels.inputPeak.load(), 0.75f);
    EXPECT_FLOAT_EQ (processor.levels.outputPeak.load(), 0.75f * juce::Decibels::decibelsToGain (-6.0f));
}

// The VST3 wrapper processes a host block longer than the prepared maximum in pieces, and says so:
// the pieces follow the law as one block would, and the meters show the peak of all of them.
TEST_F (SignalPath, PiecesOfOneHostBlockReportTheWholeBlocksPeak)
{
    setAll (220.0f, 60.0f, -3.0f, false);
    prepare (44100.0, 256);

    auto piece = [] (float amplitude, int offset)
    {
        auto signal = testSignal (2, 256, offset);
        for (auto& channel : signal)
            for (auto& x : channel)
                x *= amplitude;
        return signal;
    };
    auto peakOf = [] (const Channels& channels)
    {
        auto peak = 0.0f;
        for (const auto& channel : channels)
            for (auto x : channel)
                peak = std::max (peak, std::abs (x));
        return peak;
    };

    // Loud, then quiet: after the quiet piece the meters still show the loud one.
    processor.processingPieceOfHostBlock (false);
    const auto loud = run (piece (1.0f, 0));
    processor.processingPieceOfHostBlock (true);
    const auto quiet = run (piece (0.1f, 256));
    EXPECT_TRUE (followsLaw (loud));
    EXPECT_TRUE (followsLaw (quiet));
    EXPECT_EQ (processor.levels.inputPeak.load(),
               std::max (peakOf (piece (1.0f, 0)), peakOf (piece (0.1f, 256))));
    EXPECT_EQ (processor.levels.outputPeak.load(), std::max (peakOf (loud.actual), peakOf (quiet.actual)));

    // The next block, not a piece, is measured alone.
    const auto alone = run (piece (0.1f, 512));
    EXPECT_TRUE (followsLaw (alone));
    EXPECT_EQ (processor.levels.inputPeak.load(), peakOf (piece (0.1f, 512)));
    EXPECT_EQ (processor.levels.outputPeak.load(), peakOf (alone.actual));
}

namespace
{
// The plug-in offers only mono and stereo; this opens the door to other layouts so that
// the signal path can be driven with no output channels at all.
struct AnyLayoutProcessor : RingProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
} // namespace

TEST (SignalPathWithoutOutputs, CarrierAndRampsKeepTime)
{
    AnyLayoutProcessor processor;
    juce::MidiBuffer midi;
    processor.setPlayConfigDetails (0, 0, 44100.0, 512);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 0);
    processor.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> none (0, 300);
    processor.processBlock (none, midi);

    // Back to stereo without a prepare: the carrier continues from sample 300.
    processor.setPlayConfigDetails (2, 2, 44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 0), carrierAt (300, kelto::test::rawValue (processor, ID::freq)));
}

TEST_F (SignalPath, StrangeSampleRatesKeepTheLastGoodOne)
{
    const double rates[] = {
        0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()
    };

    for (auto rate : rates)
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, 512);
        model.prepare (44100.0);
        EXPECT_TRUE (followsLaw (run (testSignal (2, 512))));
    }

    prepare (96000.0);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 64))));
    processor.prepareToPlay (0.0, 512);
    model.prepare (96000.0);
    EXPECT_TRUE (followsLaw (run (testSignal (2, 512))));
}

TEST_F (SignalPath, CarrierStaysBoundedAtRatesBelowItsFrequency)
{
    const double rates[] = { 4000.0, 1000.0, 1.0, 1.0e-3, 1.0e-300, 5.0e-324, 1.0e12, 1.0e300 };

    for (auto rate : rates)
    {
        SCOPED_TRACE (rate);
        set (ID::freq, 4321.0f);

        // Against the model where its ramps have a length an int holds; finite everywhere.
        const auto modelled = rate >= 1000.0 && rate < 1.0e6;
        if (modelled)
            prepare (rate);
        else
            processor.prepareToPlay (rate, 512);

        const Channels ones (1, std::vector<float> (512, 1.0f));
        for (int block = 0; block < 20; ++block)
        {
            const auto out = run (ones);
            if (modelled)
                ASSERT_TRUE (followsLaw (out)) << "block " << block;

            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (out.actual[0][(size_t) i])) << block << " " << i;
        }
    }
}

TEST_F (SignalPath, NonFiniteParameterValuesFallBackToDefaultsForTheBlock)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* id;
        float bad;
    };
    const Case cases[] = {
        { ID::freq, nan }, { ID::freq, inf },   { ID::freq, -inf },  { ID::mix, nan },
        { ID::mix, inf },  { ID::output, nan }, { ID::output, inf }, { ID::output, -inf },
    };

    for (auto [id, bad] : cases)
    {
        SCOPED_TRACE (juce::String (id) + " = " + juce::String (bad));
        setAll (700.0f, 70.0f, -2.0f, false);
        prepare (44100.0);
        EXPECT_TRUE (followsLaw (run (testSignal (2, 256))));

        // A host wrote garbage straight into the value: the block runs on the default.
        const juce::String which (id);
        auto& expected = which == ID::freq ? expectedFreq : which == ID::mix ? expectedMix : expectedOutput;
        auto* parameter = processor.apvts.getParameter (id);
        auto* rawValue = processor.apvts.getRawParameterValue (id);
        const auto good = rawValue->load();
        rawValue->store (bad);
        expected = parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_TRUE (followsLaw (run (testSignal (2, 256, 256))));

        // And nothing is poisoned for the blocks after it.
        rawValue->store (good);
        expected.reset();
        const auto out = run (testSignal (2, 2048, 512));
        EXPECT_TRUE (followsLaw (out));
        for (auto& ch : out.actual)
            for (auto v : ch)
                ASSERT_TRUE (std::isfinite (v));
    }
}

// No subnormal leaves the processor, on any path. Where the law applies, a subnormal input counts
// as zero (the processor's floating-point mode); fully bypassed, by its own switch or the host's,
// the output is the input bit for bit except that a subnormal becomes a zero of its sign.
TEST_F (SignalPath, NoSubnormalLeavesOnAnyPath)
{
    struct Case
    {
        const char* name;
        float mixPercent, outputDb;
        bool bypassAtPrepare, bypassAfterPrepare, hostBypass;
    };
    const Case cases[] = {
        { "processing", 100.0f, 0.0f, false, false, false },
        { "mixed, gain ramp", 37.5f, -2.0f, false, false, false },
        { "fading to dry", 60.0f, 0.0f, false, true, false },
        { "fully bypassed", 60.0f, 0.0f, true, true, false },
        { "host bypass", 60.0f, 0.0f, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setAll (700.0f, c.mixPercent, 0.0f, c.bypassAtPrepare);
        prepare (44100.0, 512);
        set (ID::output, c.outputDb); // after the prepare, so that a change ramps
        set (ID::bypass, c.bypassAfterPrepare ? 1.0f : 0.0f);

        // Blocks of 128 samples: the gain ramp (882) and the fade (441) span several.
        for (uint32_t block = 0; block < 4; ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            const auto input =
                block % 2 == 0
                    ? kelto::test::subnormalBlock (2, 128, block + 1)
                    : kelto::test::withSubnormalsBetween (testSignal (2, 128, (int) block * 128), block);
            const auto flushed = kelto::test::subnormalsFlushed (input);

            if (c.hostBypass)
            {
                const auto levelsBefore =
                    std::pair { processor.levels.inputPeak.load(), processor.levels.outputPeak.load() };
                juce::AudioBuffer<float> buffer (2, 128);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, input[(size_t) ch].data(), 128);

                processor.processBlockBypassed (buffer, midi);

                Channels actual (2, std::vector<float> (128));
                for (int ch = 0; ch < 2; ++ch)
                    std::copy_n (buffer.getReadPointer (ch), 128, actual[(size_t) ch].begin());
                EXPECT_TRUE (kelto::test::sameBits (flushed, actual));
                EXPECT_EQ (std::pair (processor.levels.inputPeak.load(), processor.levels.outputPeak.load()),
                           levelsBefore)
                    << "the meters keep their last levels under the host's bypass";
                continue;
            }

            const auto out = run (input, flushed);
            EXPECT_TRUE (kelto::test::noSubnormals (out.actual));
            EXPECT_TRUE (followsLaw (out));
            if (c.bypassAtPrepare)
            {
                EXPECT_TRUE (kelto::test::sameBits (flushed, out.actual));
            }
        }
    }
}
