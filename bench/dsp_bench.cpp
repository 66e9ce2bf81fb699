// Cost of the signal path per sample frame, against the floor the algorithm once could not
// beat (one double-precision std::sin per frame with the same phase update, plus a copy of
// the block) and against a widely installed ring modulator with a wavetable oscillator.
// Run: scripts/bench.sh (or build target kelto_dsp_bench and run it).
#include "BenchSettings.h"
#include "LadspaPeer.h"
#include "plugin/ParameterIDs.h"
#include "plugin/PluginProcessor.h"
#include "tests/support/ProcessorDriving.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Kept in double so that the phase accumulated in floorBlock does not drift the way a float phase
// would.
constexpr auto twoPi = juce::MathConstants<double>::twoPi;
using kelto::bench::carrierHz;

// Each value names one benchmark case. The name comes from modeName and forms the first part of
// caseName, which links a registered run to its row in the ratio table.
enum class Mode
{
    processing,
    baseline, // processing on the carrier's baseline path, whatever the CPU offers
    bypassed,
    fading,
    floor,
    peer,
    denormal,
    normal
};

const char* modeName (Mode m)
{
    switch (m)
    {
        case Mode::processing:
            return "processing";
        case Mode::baseline:
            return "baseline";
        case Mode::bypassed:
            return "bypassed";
        case Mode::fading:
            return "fading";
        case Mode::floor:
            return "floor";
        case Mode::peer:
            return "peer";
        case Mode::denormal:
            return "denormal";
        case Mode::normal:
            return "normal";
    }
    // Only reached if m holds a value outside the enumerators.
    return "";
}

void fillNoise (juce::AudioBuffer<float>& buffer)
{
    // The fixed seed gives every case and every run identical noise, so the cases differ only in
    // what they do with it.
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, dist (rng));
}

// Sets the bus layout, then the rate and block size, then prepares the processor. Only after that
// are the carrier, mix and output set, so each case starts from the shared benchmark settings.
std::unique_ptr<RingProcessor> makeProcessor (int channels, double rate, int block)
{
    auto p = std::make_unique<RingProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);

    kelto::test::setParameter (*p, ID::freq, carrierHz);
    kelto::test::setParameter (*p, ID::mix, kelto::bench::mixPercent);
    kelto::test::setParameter (*p, ID::output, kelto::bench::outputDb);
    return p;
}

// Carrier samples computed and those that needed the library's sine, over every run.
uint64_t carrierSamples = 0, carrierFallbacks = 0;

void dsp (benchmark::State& state, int channels, double rate, int block, Mode mode)
{
    auto processor = makeProcessor (channels, rate, block);
    if (mode == Mode::baseline)
        processor->setCarrierPath (CarrierSine::Path::baseline);
    juce::AudioBuffer<float> buffer (channels, block);
    fillNoise (buffer);
    juce::MidiBuffer midi;
    // A raw atomic: storing into it changes bypass directly, with no host notification.
    // processBlock sees the change on its next call.
    auto* bypass = processor->apvts.getRawParameterValue (ID::bypass);

    if (mode == Mode::bypassed)
    {
        bypass->store (1.0f);
        // Running 100 blocks before timing lets the bypass fade finish, so the timed loop measures
        // only the settled bypass.
        for (int i = 0; i < 100; ++i)
            processor->processBlock (buffer, midi); // past the fade
    }

    // In-place processing lets the signal wander; the values do not change the cost,
    // since denormals are flushed for the whole block.
    bool on = false;
    for (auto _ : state)
    {
        if (mode == Mode::fading)
            bypass->store ((on = ! on) ? 1.0f : 0.0f); // a fade starts every block, as automation lands
        processor->processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    // Bypassed runs are left out of the totals, so the fallback ratio printed at the end covers
    // only cases that ran the carrier.
    if (mode != Mode::bypassed)
    {
        // Counts one carrier sample per frame, not per channel. For example, 1000 iterations of
        // 512-frame blocks add 512000.
        carrierSamples += (uint64_t) state.iterations() * (uint64_t) block;
        carrierFallbacks += processor->getCarrierFallbacks();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    // kIsRate divides the frame count by elapsed seconds, and kInvert flips that into seconds per
    // frame. For example, 1e6 frames in 0.01 s give 1e-8 s, which RatioReporter turns into 10 ns.
    state.counters["ns/frame"] = benchmark::Counter (
        (double) state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void peerLoop (benchmark::State& state, int channels, double rate, int block)
{
    // If the library is missing, the case is skipped with an error and sets no counter. The
    // reporter then has no entry for it, and the table treats the peer as absent.
    kelto::bench::LadspaPeer peer (channels, rate, block, carrierHz);
    if (! peer.isLoaded())
    {
        state.SkipWithError ("cannot load the peer (install swh-plugins)");
        return;
    }

    juce::AudioBuffer<float> noise (channels, block);
    fillNoise (noise);
    // The input is filled once. run never writes back into it, so every timed block processes the
    // same noise.
    for (int ch = 0; ch < channels; ++ch)
        std::copy (noise.getReadPointer (ch),
                   noise.getReadPointer (ch) + block,
                   peer.getInput()[(size_t) ch].begin());

    for (auto _ : state)
    {
        peer.run (block);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    state.counters["ns/frame"] = benchmark::Counter (
        (double) state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One block of the floor: a copy of the block, and one std::sin per frame.
void floorBlock (const juce::AudioBuffer<float>& buffer,
                 juce::AudioBuffer<float>& copy,
                 double& phase,
                 double delta)
{
    const auto block = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        copy.copyFrom (ch, 0, buffer, ch, 0, block);

    // Only channel 0 gets the sine, so the floor costs one sine per frame whatever the channel
    // count. The other channels cost just the copy.
    auto* out = copy.getWritePointer (0);
    for (int i = 0; i < block; ++i)
    {
        out[i] = (float) std::sin (phase); // consumed, so the sine is really computed
        phase += delta;
        // A single subtraction keeps phase in [0, 2π) because delta is far below 2π. For example,
        // 700 Hz at 48000 Hz gives delta ≈ 0.0916 rad.
        if (phase >= twoPi)
            phase -= twoPi;
    }
}

void floorLoop (benchmark::State& state, int channels, double rate, int block)
{
    juce::AudioBuffer<float> buffer (channels, block), copy (channels, block);
    fillNoise (buffer);
    const auto delta = (double) carrierHz * twoPi / rate;
    double phase = 0.0;

    for (auto _ : state)
    {
        floorBlock (buffer, copy, phase, delta);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    state.counters["ns/frame"] = benchmark::Counter (
        (double) state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A signal that decays from full scale into the denormal range over 10 s of audio,
// against the same processing of a signal that stays normal.
void denormals (benchmark::State& state, Mode mode)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // Integer division: 480000 / 512 gives 937 blocks, about 9.99 s of audio.
    constexpr int blocks = (int) (10 * rate) / block;
    auto processor = makeProcessor (2, rate, block);
    juce::MidiBuffer midi;

    std::vector<juce::AudioBuffer<float>> input;
    input.reserve (blocks);
    // Per block, a factor that takes 1.0 down to about 1e-44 over the whole run.
    const auto decay = std::pow (1.0e-44, 1.0 / (blocks * (double) block));
    double level = 1.0;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buf (2, block);
        for (int i = 0; i < block; ++i)
        {
            // The normal case draws the same seeded sequence but at a constant 0.5, so the two
            // cases differ only in level.
            const auto gain = mode == Mode::denormal ? (float) level : 0.5f;
            level *= decay;
            for (int ch = 0; ch < 2; ++ch)
                buf.setSample (ch, i, dist (rng) * gain);
        }
        input.push_back (std::move (buf));
    }

    juce::AudioBuffer<float> work (2, block);
    int b = 0;
    for (auto _ : state)
    {
        // Each iteration copies a fresh block before the in-place processing, so the stored input
        // never changes. The index wraps around, cycling through all 937 blocks.
        work.makeCopyOf (input[(size_t) b], true);
        b = (b + 1) % blocks;
        processor->processBlock (work, midi);
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] = benchmark::Counter (
        (double) state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Collects ns per frame of every case, to print the ratios to the floor at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerFrame;

    // Keeps any plain run and, among aggregates, only the median. The map is keyed by the
    // registered name, so a later run with the same name replaces an earlier value.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : true)
            {
                auto it = run.counters.find ("ns/frame");
                if (it != run.counters.end())
                    nsPerFrame[run.run_name.function_name] = it->second.value * 1.0e9; // seconds per frame
            }
    }
};

// Used both to register benchmarks and to look them up in the reporter's map, so the two must
// build names the same way. For example, "processing/stereo/48000/512".
std::string caseName (Mode mode, int channels, double rate, int block)
{
    return std::string (modeName (mode)) + "/" + (channels == 1 ? "mono" : "stereo") + "/"
           + std::to_string ((int) rate) + "/" + std::to_string (block);
}

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>

// Instructions of each case at 48 kHz and 512 frames, which load on the machine cannot
// disturb: each is counted over a fixed number of blocks and written to its own profile,
// named after the case. Run under
//   valgrind --tool=callgrind --collect-atstart=no kelto_dsp_bench --count-instructions
// and divide each profile's total by countedFrames (scripts/bench.sh does).
constexpr int countedBlocks = 200, countedBlockSize = 512;

// Counts eight cases: mono and stereo, each in four modes. A processor and a peer are made for
// every case even if the mode uses neither, so set-up stays outside the collected region.
int countInstructions()
{
    constexpr double rate = 48000.0;
    const auto delta = (double) carrierHz * twoPi / rate;
    juce::MidiBuffer midi;

    for (auto channels : { 1, 2 })
        for (auto mode : { Mode::processing, Mode::baseline, Mode::floor, Mode::peer })
        {
            juce::AudioBuffer<float> buffer (channels, countedBlockSize), copy (channels, countedBlockSize);
            fillNoise (buffer);
            auto processor = makeProcessor (channels, rate, countedBlockSize);
            if (mode == Mode::baseline)
                processor->setCarrierPath (CarrierSine::Path::baseline);
            kelto::bench::LadspaPeer peer (channels, rate, countedBlockSize, carrierHz);
            double phase = 0.0;

            auto runBlock = [&]
            {
                if (mode == Mode::floor)
                    floorBlock (buffer, copy, phase, delta);
                else if (mode == Mode::peer)
                    peer.run (countedBlockSize);
                else
                    processor->processBlock (buffer, midi);
            };

            // The first block runs before the counters are zeroed, so set-up work on first use is
            // not counted.
            runBlock(); // the first block sets the gain up
            CALLGRIND_ZERO_STATS;
            // Collection is switched on only around the counted blocks. This relies on callgrind
            // being started with collection off.
            CALLGRIND_TOGGLE_COLLECT;
            for (int b = 0; b < countedBlocks; ++b)
                runBlock();
            CALLGRIND_TOGGLE_COLLECT;
            const auto name = caseName (mode, channels, rate, countedBlockSize);
            // Writes this case's counts to its own profile, named by caseName. The next case's
            // CALLGRIND_ZERO_STATS starts it from zero.
            CALLGRIND_DUMP_STATS_AT (name.c_str());
        }

    // 200 × 512 = 102400 frames, the divisor for each profile's total.
    std::printf ("counted frames per case: %d\n", countedBlocks * countedBlockSize);
    return 0;
}
#endif
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

#if __has_include(<valgrind/callgrind.h>)
    // This option exists only when the callgrind header was found at build time; it then skips
    // every timed benchmark.
    if (argc > 1 && std::string (argv[1]) == "--count-instructions")
        return countInstructions();
#endif

    const int channelCounts[] = { 1, 2 };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blocks[] = { 16, 64, 512, 4096 };
    // Floor and peer are registered on their own below. With these lists that makes 2 × 3 × 4 × 6
    // = 144 grid cases, plus the two denormal cases.
    const Mode modes[] = { Mode::processing, Mode::baseline, Mode::bypassed, Mode::fading };

    for (auto channels : channelCounts)
        for (auto rate : rates)
            for (auto block : blocks)
            {
                benchmark::RegisterBenchmark (
                    caseName (Mode::floor, channels, rate, block).c_str(), floorLoop, channels, rate, block);
                benchmark::RegisterBenchmark (
                    caseName (Mode::peer, channels, rate, block).c_str(), peerLoop, channels, rate, block);
                for (auto mode : modes)
                    benchmark::RegisterBenchmark (
                        caseName (mode, channels, rate, block).c_str(), dsp, channels, rate, block, mode);
            }

    benchmark::RegisterBenchmark ("denormal/decaying", denormals, Mode::denormal);
    benchmark::RegisterBenchmark ("denormal/normal", denormals, Mode::normal);

    // Parses the benchmark library's own flags, such as filters, after all cases are registered.
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const auto path = CarrierSine::getName (CarrierSine::fastestPath());
    std::printf ("\ncarrier path: %s; ratios to the std::sin floor and to the peer (%s, %s)\n",
                 path,
                 kelto::bench::LadspaPeer::label,
                 kelto::bench::LadspaPeer::libraryPath);
    std::printf (
        "%-30s %9s %9s %9s %8s %8s %8s\n", "case", "ns/frame", "floor", "peer", "/floor", "/peer", "RT");
    bool targetsMet = true;
    // Returns 0 for a case that did not run, whether filtered out or skipped. The loops below
    // treat 0 as absent.
    auto ns = [&reporter] (Mode mode, int channels, double rate, int block)
    {
        const auto it = reporter.nsPerFrame.find (caseName (mode, channels, rate, block));
        return it != reporter.nsPerFrame.end() ? it->second : 0.0;
    };

    for (auto channels : channelCounts)
        for (auto rate : rates)
            for (auto block : blocks)
            {
                const auto floorNs = ns (Mode::floor, channels, rate, block);
                const auto peerNs = ns (Mode::peer, channels, rate, block);
                // Without a floor figure there is nothing to compare against, so the whole group
                // is left out of the table.
                if (floorNs <= 0.0)
                    continue;
                if (peerNs > 0.0)
                    std::printf ("%-30s %9.2f %9.2f %9.2f %8.3f\n",
                                 caseName (Mode::peer, channels, rate, block).c_str(),
                                 peerNs,
                                 floorNs,
                                 peerNs,
                                 peerNs / floorNs);

                for (auto mode : modes)
                {
                    const auto oursNs = ns (mode, channels, rate, block);
                    if (oursNs <= 0.0)
                        continue;
                    const auto toFloor = oursNs / floorNs;
                    const auto toPeer = peerNs > 0.0 ? oursNs / peerNs : 0.0;
                    // The last column is how many times faster than real time the case runs: 1e9 /
                    // (rate × ns). For example, 10 ns/frame at 48000 Hz gives 2083.
                    std::printf ("%-30s %9.2f %9.2f %9.2f %8.3f %8.3f %8.0f\n",
                                 caseName (mode, channels, rate, block).c_str(),
                                 oursNs,
                                 floorNs,
                                 peerNs,
                                 toFloor,
                                 toPeer,
                                 1.0e9 / (rate * oursNs));

                    // Targets: the usual case well under the floor and under the peer; short blocks
                    // not far over the floor.
                    const auto usualCase = mode == Mode::processing && rate == 48000.0 && block == 512;
                    // A missing peer also counts as a miss here, because toPeer must come from a
                    // real peer figure.
                    if (usualCase && (toFloor > 0.6 || ! (peerNs > 0.0 && toPeer < 0.8)))
                    {
                        std::printf ("  ^ above its target of 0.6x the floor and 0.8x the peer\n");
                        targetsMet = false;
                    }
                    // Baseline is exempt from the short-block target.
                    if (block == 16 && mode != Mode::baseline && toFloor > 1.5)
                    {
                        std::printf ("  ^ above its target of 1.5x the floor\n");
                        targetsMet = false;
                    }
                }
            }

    std::printf ("\ncarrier samples %llu, computed again with std::sin %llu (%.3g)\n",
                 (unsigned long long) carrierSamples,
                 (unsigned long long) carrierFallbacks,
                 carrierSamples > 0 ? (double) carrierFallbacks / (double) carrierSamples : 0.0);

    if (reporter.nsPerFrame.count ("denormal/decaying") && reporter.nsPerFrame.count ("denormal/normal"))
    {
        const auto ratio = reporter.nsPerFrame["denormal/decaying"] / reporter.nsPerFrame["denormal/normal"];
        std::printf ("\ndenormal signal / normal signal: %.3f (target <= 1.2)\n", ratio);
        // The exit status stays 0 either way; only the final printed line reports whether the
        // targets were met.
        targetsMet = targetsMet && ratio <= 1.2;
    }

    std::printf ("\n%s\n", targetsMet ? "all targets met" : "TARGETS MISSED");
    benchmark::Shutdown();
    return 0;
}
