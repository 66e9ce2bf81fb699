#include "Lv2TestSupport.h"

#include "tests/support/FactoryPresetTable.h"
#include "tests/support/RingModel.h"
#include "tests/support/SampleMatch.h"

#include <cmath>

namespace kelto::lv2::test
{
namespace
{
    using kelto::test::Channels;
    using kelto::test::RingModel;
    using kelto::test::RingSettings;

    Channels makeInput (size_t numChannels, int blockIndex)
    {
        // A different tone on each channel, so that a swapped or shared channel shows.
        Channels block (numChannels, std::vector<float> ((size_t) blockSize));

        for (size_t ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (blockIndex * blockSize + i) / sampleRate;
                block[ch][(size_t) i] =
                    (float) (0.5 * std::sin (kelto::test::twoPi * (330.0 + 110.0 * (double) ch) * t));
            }

        return block;
    }

    /** One block through the plug-in. The LV2 plug-in has two fixed input ports: a mono source
        feeds both, as a host does on a mono track, and its first output is the result. */
    Channels process (juce::AudioPluginInstance& instance, const Channels& input)
    {
        const auto numPorts =
            std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (numPorts, blockSize);

        for (int ch = 0; ch < numPorts; ++ch)
            buffer.copyFrom (ch, 0, input[std::min ((size_t) ch, input.size() - 1)].data(), blockSize);

        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        Channels output (input.size(), std::vector<float> ((size_t) blockSize));

        for (size_t ch = 0; ch < input.size(); ++ch)
            std::copy_n (buffer.getReadPointer ((int) ch), blockSize, output[ch].begin());

        return output;
    }

    // A parameter travels to the plug-in as a float in its own unit, so the carrier may drift
    // from the model's by a few ulps of frequency per block.
    constexpr float audioTolerance = 2.0e-4f;

    /** Blocks through the plug-in and the model with the same settings, compared. */
    ::testing::AssertionResult runAgainstModel (juce::AudioPluginInstance& instance,
                                                RingModel& model,
                                                const RingSettings& settings,
                                                size_t numChannels,
                                                int numBlocks,
                                                int& blockIndex)
    {
        for (int b = 0; b < numBlocks; ++b, ++blockIndex)
        {
            const auto input = makeInput (numChannels, blockIndex);
            const auto output = process (instance, input);
            auto expected = input;
            model.process (expected, settings);

            if (auto result = kelto::test::samplesMatch (expected, output, audioTolerance); ! result)
                return result << " (block " << blockIndex << ")";
        }

        return ::testing::AssertionSuccess();
    }

    class Lv2Audio : public ::testing::TestWithParam<size_t>
    {
    };

    TEST_P (Lv2Audio, EachParameterChangesTheSoundAsTheSignalLawSays)
    {
        const auto numChannels = GetParam();
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        RingModel model;
        model.prepare (sampleRate);
        const RingSettings defaults;
        int blockIndex = 0;

        ASSERT_TRUE (runAgainstModel (*instance, model, defaults, numChannels, 4, blockIndex)) << "defaults";

        // Each parameter in turn and back, for long enough to cover the gain ramp and the
        // bypass fade both ways.
        for (int index = freqIndex; index <= bypassIndex; ++index)
        {
            const auto& expected = expectedParameters[index];
            SCOPED_TRACE (expected.name);

            auto changed = defaults;
            switch (index)
            {
                case freqIndex:
                    changed.freqHz = expected.testValue;
                    break;
                case mixIndex:
                    changed.mixPercent = expected.testValue;
                    break;
                case outputIndex:
                    changed.outputDb = expected.testValue;
                    break;
                default:
                    changed.bypass = true;
                    break;
            }

            setValue (*instance, index, expected.testValue);
            ASSERT_TRUE (runAgainstModel (*instance, model, changed, numChannels, 8, blockIndex));

            setValue (*instance, index, expected.defaultValue);
            ASSERT_TRUE (runAgainstModel (*instance, model, defaults, numChannels, 8, blockIndex));
        }
    }

    TEST_P (Lv2Audio, EachPresetSoundsAsItsValuesSay)
    {
        const auto numChannels = GetParam();
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        for (const auto& preset : kelto::test::factoryPresets)
        {
            SCOPED_TRACE (preset.name);
            const auto program = findProgram (*instance, preset.name);
            ASSERT_GE (program, 0);
            instance->setCurrentProgram (program);

            // From a fresh start, so that the carrier and the ramps begin where the model's do.
            instance->releaseResources();
            instance->prepareToPlay (sampleRate, blockSize);
            RingModel model;
            model.prepare (sampleRate);
            int blockIndex = 0;
            const RingSettings settings { preset.freq, preset.mix, preset.output, false };
            ASSERT_TRUE (runAgainstModel (*instance, model, settings, numChannels, 4, blockIndex));
        }
    }

    INSTANTIATE_TEST_SUITE_P (Lv2Host,
                              Lv2Audio,
                              ::testing::Values (size_t { 2 }, size_t { 1 }),
                              [] (const auto& info) { return info.param == 2 ? "Stereo" : "MonoSource"; });
} // namespace
} // namespace kelto::lv2::test
