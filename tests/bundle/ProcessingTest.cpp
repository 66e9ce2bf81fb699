/*
 * Runs a fresh instance through audio blocks and checks its output and bus layouts. A
 * parameterised fixture sets stereo or mono buses and starts processing. Its tests then compare
 * the default ring-modulated output with a RingModel fed the same blocks, and check that a mix of
 * zero passes the input through. Other tests check that mismatched or surround layouts are refused
 * and leave a processable mono or stereo arrangement, that only 32-bit samples are accepted, and
 * that latency and tail are zero.
 */
#include "BundleTestSupport.h"

#include "pluginterfaces/vst/vstspeaker.h"

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;

    // A bus layout under test, with the channel count that the generated signals need for it.
    struct LayoutCase
    {
        const char* name;
        Vst::SpeakerArrangement arrangement;
        size_t numChannels;
    };

    // Lets gtest print a case by its name instead of its bytes.
    void PrintTo (const LayoutCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class ProcessingLayouts : public ::testing::TestWithParam<LayoutCase>
    {
    protected:
        void SetUp() override
        {
            instance = makeInstance();
            ASSERT_NE (instance, nullptr);

            const auto& layout = GetParam();

            // Stereo is the arrangement a new instance starts in, as the asserts below confirm, so
            // only other layouts are set explicitly.
            if (layout.arrangement != Vst::SpeakerArr::kStereo)
            {
                ASSERT_EQ (instance->setBusArrangements (layout.arrangement, layout.arrangement),
                           kResultTrue);
            }

            ASSERT_EQ (instance->getBusArrangement (Vst::kInput), layout.arrangement);
            ASSERT_EQ (instance->getBusArrangement (Vst::kOutput), layout.arrangement);
            // Processing starts only after the arrangement is fixed, so each test in the suite
            // runs in the chosen layout.
            ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));
        }

        std::unique_ptr<PluginInstance> instance;
    };

    TEST_P (ProcessingLayouts, DefaultParametersRingModulateWithA220HzCarrierFromPhaseZero)
    {
        const auto numChannels = GetParam().numChannels;
        // The model gets the same blocks in order with no parameter changes, so its carrier phase
        // advances in step with the plug-in's.
        RingModel model;
        model.prepare (sampleRate);
        Channels output;

        for (int block = 0; block < 8; ++block)
        {
            // A start sample of block * blockSize continues the 440 Hz sine across blocks instead
            // of restarting it.
            const auto input = makeSine (numChannels, blockSize, (long long) block * blockSize, 440.0, 0.5f);
            ASSERT_EQ (instance->process (input, output), kResultOk);

            // The drift bound in the comment below works out to about 4.4e-6, inside the 1e-5
            // tolerance.
            const auto expected = model.processed (input, {});

            // The parameter holds 220 Hz only to float precision (one step is 1.5e-5 Hz), so the
            // carrier may drift from the exact one by up to 0.5 * 2pi * 1.5e-5 * 4096 / 44100.
            ASSERT_TRUE (samplesMatch (expected, output, 1.0e-5f)) << "block " << block;
        }
    }

    TEST_P (ProcessingLayouts, MixAtZeroPassesTheInputUnchanged)
    {
        Channels output;

        for (int block = 0; block < 3; ++block)
        {
            const auto input =
                makeSine (GetParam().numChannels, blockSize, (long long) block * blockSize, 440.0, 0.5f);
            // Mix goes to 0 only in block 0; blocks 1 and 2 send no change, so the value must
            // persist for the output to keep matching the input.
            const auto changes =
                block == 0 ? std::vector<ParamChange> { { mixID, 0.0 } } : std::vector<ParamChange> {};
            ASSERT_EQ (instance->process (input, output, changes), kResultOk);
            ASSERT_TRUE (samplesMatch (input, output)) << "block " << block;
        }
    }

    INSTANTIATE_TEST_SUITE_P (Bundle,
                              ProcessingLayouts,
                              ::testing::Values (LayoutCase { "Stereo", Vst::SpeakerArr::kStereo, 2 },
                                                 LayoutCase { "Mono", Vst::SpeakerArr::kMono, 1 }),
                              [] (const auto& info) { return std::string (info.param.name); });

    struct RefusedLayout
    {
        const char* name;
        Vst::SpeakerArrangement input, output;
    };

    void PrintTo (const RefusedLayout& c, std::ostream* os)
    {
        *os << c.name;
    }

    class RefusedLayouts : public ::testing::TestWithParam<RefusedLayout>
    {
    };

    // After refusing, a plug-in may propose the nearest arrangement it supports (JUCE's wrapper does);
    // whatever it then reports must be one of the two it accepts, and it must process in it.
    TEST_P (RefusedLayouts, AreRefusedAndLeaveAnAcceptedArrangement)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);

        // A refusal must return kResultFalse specifically, not just any result other than OK.
        EXPECT_EQ (instance->setBusArrangements (GetParam().input, GetParam().output), kResultFalse);

        const auto input = instance->getBusArrangement (Vst::kInput);
        const auto output = instance->getBusArrangement (Vst::kOutput);
        // Records the arrangement the plug-in settled on in the test's output properties,
        // whichever of the two it chose.
        RecordProperty ("arrangementAfterRefusal", std::to_string (input) + "/" + std::to_string (output));
        EXPECT_EQ (input, output);
        EXPECT_TRUE (output == Vst::SpeakerArr::kStereo || output == Vst::SpeakerArr::kMono) << output;

        ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));
        // The channel count comes from what the plug-in now reports, so the buffers fed to it
        // match its buses.
        const auto numChannels = (size_t) Vst::SpeakerArr::getChannelCount (output);
        Channels processed;
        EXPECT_EQ (instance->process (makeSine (numChannels, blockSize, 0, 440.0, 0.5f), processed),
                   kResultOk);
    }

    INSTANTIATE_TEST_SUITE_P (
        Bundle,
        RefusedLayouts,
        ::testing::Values (
            RefusedLayout { "StereoInMonoOut", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono },
            RefusedLayout { "MonoInStereoOut", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo },
            RefusedLayout { "Surround51", Vst::SpeakerArr::k51, Vst::SpeakerArr::k51 }),
        [] (const auto& info) { return std::string (info.param.name); });

    TEST (Processing, OnlySinglePrecisionIsOffered)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        auto& processor = instance->getProcessor();

        EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
        // Double precision must be declined both when asked about directly and when
        // setupProcessing requests it.
        EXPECT_NE (processor.canProcessSampleSize (Vst::kSample64), kResultTrue);

        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample64, blockSize, sampleRate };
        EXPECT_NE (processor.setupProcessing (setup), kResultOk);
    }

    TEST (Processing, ReportsNoLatencyAndNoTail)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));

        EXPECT_EQ (instance->getProcessor().getLatencySamples(), 0u);
        // Both values are read after startProcessing, so they reflect the prepared state.
        EXPECT_EQ (instance->getProcessor().getTailSamples(), Vst::kNoTail);
    }
} // namespace
} // namespace kelto::vst3::test
