// The processor's carrier against the reference model, bit for bit, over the phases the
// accumulator produces across the frequency range at the usual sample rates, on every code
// path the CPU offers. The full sweep of 10^8 samples is opt-in:
//   kelto_unit_tests --gtest_also_run_disabled_tests --gtest_filter='CarrierExactness.*'
#include "plugin/ParameterIDs.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/CarrierPaths.h"
#include "tests/support/ProcessorDriving.h"
#include "tests/support/RingModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using kelto::test::setParameter;

// Frequencies spread logarithmically over 1 Hz to 5 kHz, both ends included.
std::vector<float> sweepFrequencies (int count)
{
    std::vector<float> hz;
    for (int i = 0; i < count; ++i)
        hz.push_back ((float) std::exp (std::log (5000.0) * i / (count - 1)));
    hz.back() = 5000.0f;
    return hz;
}

std::unique_ptr<RingProcessor> makeProcessor (CarrierSine::Path path, double rate, int block, float hz)
{
    auto processor = std::make_unique<RingProcessor>();
    processor->setCarrierPath (path);
    setParameter (*processor, ID::freq, hz);
    setParameter (*processor, ID::mix, 100.0f);
    setParameter (*processor, ID::output, 0.0f);
    processor->prepareToPlay (rate, block);
    return processor;
}

// Runs a signal of ones (whose ring-modulated output is the carrier itself) for
// samplesPerRun samples at each rate and frequency; returns how many samples differ.
size_t sweep (size_t samplesPerRun, int frequencyCount)
{
    constexpr int block = 4096;
    size_t differences = 0, samples = 0;

    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (auto hz : sweepFrequencies (frequencyCount))
        {
            std::vector<std::unique_ptr<RingProcessor>> processors;
            for (auto path : kelto::test::availableCarrierPaths())
                processors.push_back (makeProcessor (path, rate, block, hz));

            // The frequency as the parameter holds it, after its own rounding.
            kelto::test::RingModel model;
            model.prepare (rate);
            kelto::test::RingSettings settings;
            settings.freqHz = processors.front()->apvts.getRawParameterValue (ID::freq)->load();

            juce::AudioBuffer<float> buffer (1, block);
            juce::MidiBuffer midi;
            kelto::test::Channels expected (1, std::vector<float> (block));

            for (size_t done = 0; done < samplesPerRun; done += block)
            {
                std::fill (expected[0].begin(), expected[0].end(), 1.0f);
                model.process (expected, settings);

                for (auto& processor : processors)
                {
                    std::fill (buffer.getWritePointer (0), buffer.getWritePointer (0) + block, 1.0f);
                    processor->processBlock (buffer, midi);
                    const auto* out = buffer.getReadPointer (0);
                    for (int i = 0; i < block; ++i)
                        if (std::memcmp (out + i, &expected[0][(size_t) i], sizeof (float)) != 0
                            && differences++ < 5)
                            ADD_FAILURE() << hz << " Hz at " << rate << " Hz, path "
                                          << CarrierSine::getName (processor->getCarrierPath()) << ", sample "
                                          << done + (size_t) i << ": " << out[i] << " instead of "
                                          << expected[0][(size_t) i];
                }
                samples += block;
            }
        }

    std::printf ("[ carrier  ] %zu samples per path compared, %zu differences\n", samples, differences);
    return differences;
}
} // namespace

TEST (CarrierExactness, MatchesTheModelAcrossFrequenciesAndRates)
{
    // 3 rates x 41 frequencies x 81920 samples: 10^7.
    EXPECT_EQ (sweep (81920, 41), 0u);
}

TEST (CarrierExactness, DISABLED_FullSweep)
{
    // 3 rates x 101 frequencies x 331776 samples: 10^8.
    EXPECT_EQ (sweep (331776, 101), 0u);
}

TEST (CarrierExactness, EveryPathGivesTheSameBitsThroughTheWholeSignalPath)
{
    // Mix, output gain ramp and bypass crossfade all under way, on every path.
    const auto paths = kelto::test::availableCarrierPaths();
    std::vector<std::unique_ptr<RingProcessor>> processors;
    for (auto path : paths)
        processors.push_back (makeProcessor (path, 48000.0, 512, 1234.5f));

    std::vector<std::vector<float>> outputs (paths.size());
    juce::MidiBuffer midi;
    for (int blockIndex = 0; blockIndex < 40; ++blockIndex)
        for (size_t p = 0; p < processors.size(); ++p)
        {
            auto& processor = *processors[p];
            setParameter (processor, ID::mix, 37.0f + (float) blockIndex);
            setParameter (processor, ID::output, blockIndex % 3 == 0 ? -7.0f : 4.0f);
            setParameter (processor, ID::bypass, blockIndex % 5 < 2 ? 1.0f : 0.0f);

            juce::AudioBuffer<float> buffer (2, 300);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 300; ++i)
                    buffer.setSample (
                        ch, i, 0.9f * (float) std::sin (0.01 * (i + 300 * blockIndex) * (ch + 2)));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                outputs[p].insert (
                    outputs[p].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 300);
        }

    for (size_t p = 1; p < paths.size(); ++p)
    {
        ASSERT_EQ (outputs[p].size(), outputs[0].size());
        EXPECT_EQ (std::memcmp (outputs[p].data(), outputs[0].data(), outputs[0].size() * sizeof (float)), 0)
            << CarrierSine::getName (paths[p]);
    }
}
