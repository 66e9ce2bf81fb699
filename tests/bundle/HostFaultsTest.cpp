#include "EditorHost.h"
#include "tests/support/RingModel.h"

#if KELTO_COUNTS_ALLOCATIONS
#include "tests/support/CountingAllocator.h"
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;
    using kelto::test::RingModel;
    using kelto::test::RingSettings;
    using namespace std::chrono_literals;

    //==============================================================================
    /** A parameter's range as JUCE holds it, so that the value the audio thread reads can be
        derived from a normalised host value with the same float arithmetic.
    */
    struct Range
    {
        float start, end, interval, skew;

        float snap (float v) const
        {
            v = start + interval * std::floor ((v - start) / interval + 0.5f);
            return (v <= start || end <= start) ? start : (v >= end ? end : v);
        }

        float fromNormalised (float proportion) const
        {
            proportion = std::clamp (proportion, 0.0f, 1.0f);

            if (skew != 1.0f && proportion > 0.0f)
                proportion = std::exp (std::log (proportion) / skew);

            return snap (start + (end - start) * proportion);
        }

        float toNormalised (float v) const
        {
            const auto proportion = std::clamp ((snap (v) - start) / (end - start), 0.0f, 1.0f);
            return skew == 1.0f ? proportion : std::pow (proportion, skew);
        }

        /** The parameter stores the plain value; the tree's raw value is derived again from the
            parameter's normalised value.
        */
        float held (float plain) const { return fromNormalised (toNormalised (plain)); }
    };

    const Range freqRange { 1.0f, 5000.0f, 0.01f, 0.3f };
    const Range mixRange { 0.0f, 100.0f, 0.1f, 1.0f };
    const Range outputRange { -24.0f, 12.0f, 0.1f, 1.0f };

    /** Normalised host values of the three parameters that shape the signal. */
    struct Settings
    {
        double freq, mix, output;

        std::vector<ParamChange> changes() const
        {
            return { { freqID, freq }, { mixID, mix }, { outputID, output } };
        }
    };

    /** Plain values as the audio thread reads them. */
    struct Values
    {
        static RingSettings fromHost (const Settings& s)
        {
            return { freqRange.held (freqRange.fromNormalised ((float) s.freq)),
                     mixRange.held (mixRange.fromNormalised ((float) s.mix)),
                     outputRange.held (outputRange.fromNormalised ((float) s.output)) };
        }

        /** After a save and a load in another instance. */
        static RingSettings reloaded (const RingSettings& v)
        {
            return { freqRange.held (v.freqHz), mixRange.held (v.mixPercent), outputRange.held (v.outputDb) };
        }
    };

    // Away from the defaults and from each other, so that a lost or stale value shows.
    const Settings playing { 0.45, 0.8, 0.6 };
    const Settings loaded { 0.55, 0.35, 0.75 };

    /** The law at the values the audio thread reads, kept in time with one instance. */
    class Reference
    {
    public:
        explicit Reference (double rate) { model.prepare (rate); }

        void prepare (double rate) { model.prepare (rate); }

        RingSettings values;

        Channels process (const Channels& input) { return model.processed (input, values); }

    private:
        RingModel model;
    };

    // The parameter holds its value only to float precision and the carrier is a float sine, so
    // allow a little more than rounding; a wrong phase, rate or value is off by far more.
    constexpr float lawTolerance = 1.0e-5f;

    ::testing::AssertionResult
        matches (const Channels& expected, const Channels& actual, float tolerance, const std::string& where)
    {
        if (expected.size() != actual.size())
            return ::testing::AssertionFailure()
                   << where << ": channel count " << actual.size() << ", expected " << expected.size();

        for (size_t ch = 0; ch < expected.size(); ++ch)
        {
            if (expected[ch].size() != actual[ch].size())
                return ::testing::AssertionFailure()
                       << where << ": channel " << ch << " has " << actual[ch].size() << " samples";

            for (size_t i = 0; i < expected[ch].size(); ++i)
                if (! std::isfinite (actual[ch][i])
                    || ! (std::abs (expected[ch][i] - actual[ch][i]) <= tolerance))
                    return ::testing::AssertionFailure()
                           << where << ", channel " << ch << ", sample " << i << ": " << actual[ch][i]
                           << ", expected " << expected[ch][i];
        }

        return ::testing::AssertionSuccess();
    }

    /** Feeds an instance block after block, keeping the input's time running. */
    class Feeder
    {
    public:
        explicit Feeder (PluginInstance& p) : instance (p) {}

        Channels nextInput (int numSamples)
        {
            auto input = makeSine (2, numSamples, position, 440.0, 0.5f);
            position += numSamples;
            return input;
        }

        /** Processes the next block and compares it with what the reference makes of it. */
        ::testing::AssertionResult processAndCheck (Reference& reference,
                                                    int numSamples,
                                                    const std::vector<ParamChange>& changes = {})
        {
            const auto input = nextInput (numSamples);
            Channels output;

            if (const auto result = instance.process (input, output, changes); result != kResultOk)
                return ::testing::AssertionFailure()
                       << "block " << numBlock << ": process answered " << result;

            return matches (
                reference.process (input), output, lawTolerance, "block " + std::to_string (numBlock++));
        }

        PluginInstance& instance;
        long long position = 0;
        int numBlock = 0;
    };

    std::unique_ptr<PluginInstance> makeProcessingInstance (double rate, int32 maxBlockSize)
    {
        auto instance = makeInstance();

        if (instance != nullptr && ! instance->startProcessing (rate, maxBlockSize))
        {
            ADD_FAILURE() << "the instance would not start processing";
            return nullptr;
        }

        return instance;
    }

    //==============================================================================
    constexpr int32 preparedMaximum = 256;

    /** Ends the child process of a death test with code 1, after saying why. */
    [[noreturn]] void failChild (const std::string& why)
    {
        std::fprintf (stderr, "%s\n", why.c_str());
        std::_Exit (1);
    }

    /** Processes blocks up to 16 times the prepared maximum, then ends the process: with code 0
        when every block followed the law and, in a program that counts heap use, the plug-in
        allocated nothing while processing them; else with 1 after saying why.
    */
    [[noreturn]] void processOversizedBlocksAndExit (PluginInstance& instance)
    {
        Feeder feeder (instance);
        Reference reference (sampleRate);
        reference.values = Values::fromHost (playing);
        long long allocations = 0;

#if KELTO_COUNTS_ALLOCATIONS
        // A count that cannot see the plug-in's own heap use would prove nothing: turning a value
        // into text uses it, and the host's side of that call does not.
        {
            const kelto::test::CountAllocations textCount;
            Vst::String128 text {};
            instance.getController().getParamStringByValue (freqID, 0.5, text);
            if (textCount.count() == 0)
                failChild ("the allocation count does not see the plug-in's heap use");
        }

        std::optional<kelto::test::CountAllocations> counting;
        instance.aroundPluginProcess = [&] (bool starting)
        {
            if (starting)
            {
                counting.emplace();
                return;
            }

            allocations += counting->count();
            counting.reset();
        };
#endif

        // The first block, of the prepared size, brings the settings (what the framework does
        // with a host's parameter changes is not this test's subject); then longer blocks, back to
        // the prepared size in between, and one that does not divide into whole pieces.
        constexpr auto n = preparedMaximum;
        bool first = true;

        for (const auto numSamples : { n, 4 * n, 16 * n, n, 4 * n, 4 * n + 37, n / 2 })
        {
            const auto allocationsBefore = allocations;
            const auto result = feeder.processAndCheck (
                reference, numSamples, first ? playing.changes() : std::vector<ParamChange> {});

            if (! result)
                failChild ("block of " + std::to_string (numSamples) + " samples: " + result.message());

            if (! first && allocations != allocationsBefore)
                failChild ("block of " + std::to_string (numSamples) + " samples: the plug-in allocated "
                           + std::to_string (allocations - allocationsBefore) + " times");

            first = false;
        }

        std::_Exit (0);
    }

    // In a child process, so that a crash fails this test alone.
    TEST (HostFaultsDeathTest, BlocksLargerThanThePreparedMaximumFollowTheLaw)
    {
        auto instance = makeProcessingInstance (sampleRate, preparedMaximum);
        ASSERT_NE (instance, nullptr);

        EXPECT_EXIT (processOversizedBlocksAndExit (*instance), ::testing::ExitedWithCode (0), "")
            << "after setupProcessing with a maximum of " << preparedMaximum << " samples per block";
    }

    struct RateStep
    {
        const char* name;
        double rate;
        int32 maxBlockSize;
    };

    TEST (HostFaults, ASampleRateChangeMidStreamMovesTheCarrierToTheNewRate)
    {
        const std::vector<RateStep> steps {
            { "44.1 kHz", 44100.0, 512 },
            { "96 kHz", 96000.0, 512 },
            { "48 kHz with smaller blocks", 48000.0, 256 },
        };

        auto instance = makeProcessingInstance (steps.front().rate, steps.front().maxBlockSize);
        ASSERT_NE (instance, nullptr);

        Feeder feeder (*instance);
        Reference reference (steps.front().rate);
        reference.values = Values::fromHost (playing);

        for (size_t s = 0; s < steps.size(); ++s)
        {
            const auto& step = steps[s];
            SCOPED_TRACE (step.name);

            if (s > 0)
            {
                // The full sequence a host runs to change the rate of a running instance.
                ASSERT_TRUE (instance->setProcessing (false));
                ASSERT_TRUE (instance->setActive (false));
                ASSERT_TRUE (instance->setupProcessing (step.rate, step.maxBlockSize));
                ASSERT_TRUE (instance->setActive (true));
                ASSERT_TRUE (instance->setProcessing (true));
                reference.prepare (step.rate);
            }

            for (int block = 0; block < 6; ++block)
                ASSERT_TRUE (feeder.processAndCheck (reference,
                                                     step.maxBlockSize,
                                                     s == 0 && block == 0 ? playing.changes()
                                                                          : std::vector<ParamChange> {}));
        }
    }

    struct Cycle
    {
        const char* name;
        bool
            deactivates; // setActive(false)/true around setProcessing(false)/true: the wrapper prepares again
    };

    TEST (HostFaults, RepeatedProcessingAndActivationCyclesKeepTheLaw)
    {
        const std::vector<Cycle> cycles {
            { "setProcessing off and on", false },
            { "setActive off and on", true },
        };

        auto instance = makeProcessingInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);

        Feeder feeder (*instance);
        Reference reference (sampleRate);
        reference.values = Values::fromHost (playing);

        // The first block starts a gain ramp that runs across the first cycles.
        ASSERT_TRUE (feeder.processAndCheck (reference, 300, playing.changes()));

        for (int n = 0; n < 12; ++n)
        {
            const auto& cycle = cycles[(size_t) n % cycles.size()];
            SCOPED_TRACE ("cycle " + std::to_string (n + 1) + ": " + cycle.name);

            ASSERT_TRUE (instance->setProcessing (false));

            if (cycle.deactivates)
            {
                ASSERT_TRUE (instance->setActive (false));
                ASSERT_TRUE (instance->setActive (true));
                reference.prepare (sampleRate);
            }

            ASSERT_TRUE (instance->setProcessing (true));

            for (const auto numSamples : { 300, blockSize })
                ASSERT_TRUE (feeder.processAndCheck (reference, numSamples));
        }
    }

    struct BypassBlock
    {
        std::vector<ParamChange> changes;
        bool hostBypassed;
    };

    TEST (HostFaults, HostBypassPassesTheInputAndTheCarrierResumesWhereItStopped)
    {
        auto instance = makeProcessingInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);

        // A frequency change made while bypassed must hold once the bypass is released.
        const auto playingChanges = playing.changes();
        const std::vector<BypassBlock> blocks {
            { playingChanges, false },
            { {}, false },
            { { { hostBypassID, 1.0 } }, true },
            { { { freqID, loaded.freq } }, true },
            { {}, true },
            { { { hostBypassID, 0.0 } }, false },
            { {}, false },
            { {}, false },
        };

        Feeder feeder (*instance);
        Reference reference (sampleRate);

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const auto& block = blocks[b];
            const auto where = "block " + std::to_string (b);

            for (const auto& change : block.changes)
            {
                if (change.id == freqID)
                    reference.values.freqHz =
                        freqRange.held (freqRange.fromNormalised ((float) change.value));
                else if (change.id == mixID)
                    reference.values.mixPercent =
                        mixRange.held (mixRange.fromNormalised ((float) change.value));
                else if (change.id == outputID)
                    reference.values.outputDb =
                        outputRange.held (outputRange.fromNormalised ((float) change.value));
            }

            const auto input = feeder.nextInput (blockSize);
            Channels output;
            ASSERT_EQ (instance->process (input, output, block.changes), kResultOk) << where;

            // While the host bypass is on, the processor's signal path is not run at all.
            ASSERT_TRUE (matches (block.hostBypassed ? input : reference.process (input),
                                  output,
                                  block.hostBypassed ? 0.0f : lawTolerance,
                                  where + (block.hostBypassed ? " (host bypass on)" : "")));
        }
    }

    //==============================================================================
    /** A host audio thread that processes blocks until stopped and keeps what went in and out. */
    class RecordingAudioThread
    {
    public:
        struct Block
        {
            Channels input, output;
            tresult result;
        };

        RecordingAudioThread (PluginInstance& p,
                              std::vector<ParamChange> first,
                              std::chrono::milliseconds pause)
            : instance (p)
            , firstChanges (std::move (first))
            , pauseBetweenBlocks (pause)
            , thread ([this] { run(); })
        {
        }

        ~RecordingAudioThread() { stop(); }

        void stop()
        {
            shouldStop = true;

            if (thread.joinable())
                thread.join();
        }

        int getNumBlocks() const noexcept { return numBlocks; }

        /** Waits until the thread has finished at least n blocks; false if it stalls. */
        bool waitForBlocks (int n) const
        {
            const auto deadline = std::chrono::steady_clock::now() + 10s;

            while (numBlocks < n)
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;

                std::this_thread::sleep_for (1ms);
            }

            return true;
        }

        /** Only once stopped. */
        const std::vector<Block>& getBlocks() const noexcept { return blocks; }

    private:
        void run()
        {
            for (long long position = 0; ! shouldStop; position += blockSize)
            {
                Block block { makeSine (2, blockSize, position, 440.0, 0.5f), {}, kResultOk };
                block.result = instance.process (
                    block.input, block.output, blocks.empty() ? firstChanges : std::vector<ParamChange> {});
                blocks.push_back (std::move (block));
                ++numBlocks;
                std::this_thread::sleep_for (pauseBetweenBlocks);
            }
        }

        PluginInstance& instance;
        const std::vector<ParamChange> firstChanges;
        const std::chrono::milliseconds pauseBetweenBlocks;
        std::vector<Block> blocks;
        std::atomic<int> numBlocks { 0 };
        std::atomic<bool> shouldStop { false };
        std::thread thread;
    };

    /** Values with some of them already switched: bit 0 frequency, bit 1 mix, bit 2 output. */
    RingSettings partlySwitched (const RingSettings& before, const RingSettings& after, int switched)
    {
        return { (switched & 1) != 0 ? after.freqHz : before.freqHz,
                 (switched & 2) != 0 ? after.mixPercent : before.mixPercent,
                 (switched & 4) != 0 ? after.outputDb : before.outputDb };
    }

    std::vector<char> stateSavedWith (const Settings& settings)
    {
        auto instance = makeProcessingInstance (sampleRate, blockSize);

        if (instance == nullptr)
            return {};

        Channels output;
        instance->process (makeSine (2, blockSize, 0, 440.0, 0.5f), output, settings.changes());
        instance->stopProcessing();
        return instance->getComponentState();
    }

    TEST (HostFaults, StateLoadedWhileProcessingArrivesAndTakesOverTheSignal)
    {
        const auto saved = stateSavedWith (loaded);
        ASSERT_FALSE (saved.empty());

        auto instance = makeProcessingInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);

        RecordingAudioThread audio (*instance, playing.changes(), 1ms);
        ASSERT_TRUE (audio.waitForBlocks (10));

        // The host's UI thread loads while the audio thread keeps going.
        const auto blocksBeforeLoad = audio.getNumBlocks();
        EXPECT_EQ (instance->setComponentState (saved), kResultOk);
        const auto blocksAfterLoad = audio.getNumBlocks();

        ASSERT_TRUE (audio.waitForBlocks (blocksAfterLoad + 10));
        audio.stop();

        EXPECT_NEAR (instance->getController().getParamNormalized (freqID), loaded.freq, 1.0e-4);
        EXPECT_NEAR (instance->getController().getParamNormalized (mixID), loaded.mix, 1.0e-4);
        EXPECT_NEAR (instance->getController().getParamNormalized (outputID), loaded.output, 1.0e-4);

        // The load sets the parameters one by one, so a block or two may see some of them new and
        // some old; each one switches once and for all, and the carrier never jumps.
        const auto before = Values::fromHost (playing);
        const auto after = Values::reloaded (Values::fromHost (loaded));
        Reference reference (sampleRate);
        int switched = 0, firstSwitchedBlock = -1, lastSwitchingBlock = -1;
        const auto& blocks = audio.getBlocks();

        for (size_t b = 0; b < blocks.size(); ++b)
        {
            ASSERT_EQ (blocks[b].result, kResultOk) << "block " << b;
            bool explained = false;

            for (int candidate = switched; candidate < 8 && ! explained; ++candidate)
            {
                if ((candidate & switched) != switched)
                    continue;

                auto trial = reference;
                trial.values = partlySwitched (before, after, candidate);

                if (matches (trial.process (blocks[b].input), blocks[b].output, lawTolerance, {}))
                {
                    if (candidate != switched)
                    {
                        if (firstSwitchedBlock < 0)
                            firstSwitchedBlock = (int) b;

                        lastSwitchingBlock = (int) b;
                    }

                    reference = trial;
                    switched = candidate;
                    explained = true;
                }
            }

            ASSERT_TRUE (explained) << "block " << b << " of " << blocks.size()
                                    << " follows the law with no mix of the playing and the loaded values"
                                    << " (switched so far: " << switched << ", load between blocks "
                                    << blocksBeforeLoad << " and " << blocksAfterLoad << ")";
        }

        RecordProperty ("loadedBetweenBlocks",
                        std::to_string (blocksBeforeLoad) + "-" + std::to_string (blocksAfterLoad));
        RecordProperty ("switchedInBlocks",
                        std::to_string (firstSwitchedBlock) + "-" + std::to_string (lastSwitchingBlock));
        EXPECT_EQ (switched, 7) << "not every loaded value reached the signal";
        EXPECT_GE (firstSwitchedBlock, blocksBeforeLoad);
        EXPECT_LE (lastSwitchingBlock, blocksAfterLoad + 1);
    }

    //==============================================================================
    TEST_F (EditorWindow, OpensAndClosesWhileProcessingWithoutDisturbingTheSignal)
    {
        ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));

        {
            RecordingAudioThread audio (*instance, playing.changes(), 5ms);
            ASSERT_TRUE (audio.waitForBlocks (2));

            for (int opening = 0; opening < 3; ++opening)
            {
                SCOPED_TRACE ("opening " + std::to_string (opening + 1));

                auto view = createView();
                ASSERT_NE (view, nullptr);
                ASSERT_TRUE (attach (*view));
                frame().pumpFor (250ms);
                EXPECT_EQ (editorWindows().size(), 1u);
                closeView (view, 50ms);
            }

            audio.stop();

            Reference reference (sampleRate);
            reference.values = Values::fromHost (playing);
            const auto& blocks = audio.getBlocks();
            EXPECT_GT (blocks.size(), 20u);

            for (size_t b = 0; b < blocks.size(); ++b)
            {
                ASSERT_EQ (blocks[b].result, kResultOk) << "block " << b;
                ASSERT_TRUE (
                    matches (reference.process (blocks[b].input),
                             blocks[b].output,
                             lawTolerance,
                             "block " + std::to_string (b) + " of " + std::to_string (blocks.size())));
            }
        }
    }
} // namespace
} // namespace kelto::vst3::test
