// What one more instance of the built bundle costs a host: the time to create and initialise it
// (component and controller, connected and synchronised), the time to create and attach its
// editor view, the resident memory with 1 and with 16 instances, and the cost of the whole
// process() call as the host times it, against a peer plug-in loaded through LADSPA.
//
// Run it under an X server for the editor figures:
//   xvfb-run -a <build>/tests/bundle/kelto_instance_bench

#include "BenchSettings.h"
#include "BundleTestSupport.h"
#include "HostWindow.h"
#include "LadspaPeer.h"
#include "PluginClasses.h"
#include "Vst3Host.h"
#include "tests/support/ThreadClock.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

/** Resident set size of this process in KiB, from /proc/self/status; -1 if it cannot be read. */
long readResidentKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::strtol (line.c_str() + 6, nullptr, 10);

    return -1;
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Timings
{
    std::vector<double> runs; // the first one is cold

    void add (double ms) { runs.push_back (ms); }

    double first() const { return runs.empty() ? 0.0 : runs.front(); }

    double median() const
    {
        if (runs.size() < 2)
            return first();

        std::vector<double> warm (runs.begin() + 1, runs.end());
        std::sort (warm.begin(), warm.end());
        return warm[warm.size() / 2];
    }

    double minimum() const
    {
        return runs.size() < 2 ? first() : *std::min_element (runs.begin() + 1, runs.end());
    }
};

void printTimingRow (const char* what, const Timings& t)
{
    std::printf (
        "%-44s %10.3f %10.3f %10.3f %6zu\n", what, t.first(), t.median(), t.minimum(), t.runs.size());
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct ProcessingCost
{
    double ours = 0.0, peer = 0.0; // ns per frame, medians
};

/** The whole process() call, wrapper included, as a host times it: stereo, 48 kHz, 512 frames,
    at the benchmarks' settings, against the peer at the same frequency. Thread CPU time,
    repetitions of ours and the peer's interleaved, so that load on the machine hits both alike. */
ProcessingCost measureProcessing (kelto::vst3::PluginInstance& instance)
{
    using namespace kelto::vst3::test;
    constexpr double rate = 48000.0;
    constexpr int block = 512, channels = 2, blocksPerRun = 2000, runs = 15;
    using kelto::bench::carrierHz;

    ProcessingCost cost;
    if (! instance.startProcessing (rate, block))
        return cost;

    kelto::vst3::Channels input ((size_t) channels, std::vector<float> ((size_t) block)), output;
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (auto& channel : input)
        for (auto& x : channel)
            x = dist (rng);

    std::vector<kelto::vst3::ParamChange> settings;
    for (const auto& [id, text] :
         { std::pair<Vst::ParamID, std::string> { freqID, std::to_string (carrierHz) },
           { mixID, std::to_string (kelto::bench::mixPercent) },
           { outputID, std::to_string (kelto::bench::outputDb) } })
    {
        Vst::String128 text128 {};
        VST3::StringConvert::convert (text, text128);
        Vst::ParamValue normalised = 0.0;
        if (instance.getController().getParamValueByString (id, text128, normalised) == kResultOk)
            settings.push_back ({ id, normalised });
    }
    instance.process (input, output, settings);

    // One ProcessData for every call, as a host keeps it; output in place of the input.
    std::vector<Vst::Sample32*> pointers;
    for (auto& channel : input)
        pointers.push_back (channel.data());
    Vst::AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = outputBus.numChannels = channels;
    inputBus.channelBuffers32 = outputBus.channelBuffers32 = pointers.data();
    Vst::ParameterChanges noChanges, outputChanges;
    Vst::ProcessContext context {};
    context.sampleRate = rate;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = block;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &noChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    kelto::bench::LadspaPeer peer (channels, rate, block, carrierHz);
    for (size_t ch = 0; ch < input.size(); ++ch)
        peer.getInput()[ch] = input[ch];

    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run)
    {
        auto start = kelto::test::threadCpuNanoseconds();
        for (int b = 0; b < blocksPerRun; ++b)
        {
            context.projectTimeSamples += block;
            instance.getProcessor().process (data);
        }
        ours.push_back ((kelto::test::threadCpuNanoseconds() - start) / (blocksPerRun * block));

        if (peer.isLoaded())
        {
            start = kelto::test::threadCpuNanoseconds();
            for (int b = 0; b < blocksPerRun; ++b)
                peer.run (block);
            theirs.push_back ((kelto::test::threadCpuNanoseconds() - start) / (blocksPerRun * block));
        }
    }

    instance.stopProcessing();
    cost.ours = median (ours);
    cost.peer = median (theirs);
    return cost;
}

void printMemoryRow (const char* what, long kib, long baseKiB)
{
    std::printf ("%-44s %10.1f %10.1f\n", what, (double) kib / 1024.0, (double) (kib - baseKiB) / 1024.0);
}
} // namespace

int main()
{
    constexpr int repetitions = 20;
    constexpr int manyInstances = 16;

    const auto residentBeforeLoading = readResidentKiB();

    std::string error;
    const auto loadStart = Clock::now();
    auto module = kelto::vst3::loadModule (KELTO_BUNDLE_PATH, error);
    const auto loadMs = millisecondsSince (loadStart);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", KELTO_BUNDLE_PATH, error.c_str());
        return 1;
    }

    const auto residentLoaded = readResidentKiB();
    const auto componentClass = VST3::UID::fromString (std::string (kelto::vst3::componentClassText));

    if (! componentClass)
        return 1;

    // With a display the host offers its run loop through the frame, as the editor needs it.
    const bool hasDisplay = std::getenv ("DISPLAY") != nullptr;
    std::unique_ptr<kelto::vst3::HostWindow> window;
    std::unique_ptr<kelto::vst3::PlugFrame> frame;

    if (hasDisplay)
    {
        window = std::make_unique<kelto::vst3::HostWindow>();

        if (! window->isOpen())
        {
            std::fprintf (stderr, "cannot open the X display\n");
            return 1;
        }

        frame = std::make_unique<kelto::vst3::PlugFrame> (window->display, window->window);
    }

    kelto::vst3::HostContext host (frame.get());
    auto& factory = module->getFactory();
    factory.setHostContext (&host);

    const auto makeInstance = [&]
    {
        auto instance = std::make_unique<kelto::vst3::PluginInstance> (factory, *componentClass, &host);

        if (! instance->getError().empty())
        {
            std::fprintf (stderr, "instance: %s\n", instance->getError().c_str());
            std::exit (1);
        }

        return instance;
    };

    // The first instance is timed cold and kept; the rest are made and released beside it.
    Timings creation;
    std::vector<std::unique_ptr<kelto::vst3::PluginInstance>> instances;

    {
        const auto start = Clock::now();
        instances.push_back (makeInstance());
        creation.add (millisecondsSince (start));
    }

    const auto residentOne = readResidentKiB();

    for (int i = 0; i < repetitions; ++i)
    {
        const auto start = Clock::now();
        auto instance = makeInstance();
        creation.add (millisecondsSince (start));
    }

    // Before any editor is opened, whose fonts and images stay resident after it closes.
    while ((int) instances.size() < manyInstances)
        instances.push_back (makeInstance());

    const auto residentMany = readResidentKiB();

    Timings editor;
    long residentEditorOpen = -1;

    if (hasDisplay)
    {
        for (int i = 0; i <= repetitions; ++i)
        {
            const auto start = Clock::now();
            auto view = owned (instances.front()->getController().createView (Vst::ViewType::kEditor));

            if (view == nullptr || view->setFrame (frame.get()) != kResultOk
                || view->attached (reinterpret_cast<void*> (window->window), kPlatformTypeX11EmbedWindowID)
                       != kResultTrue)
            {
                std::fprintf (stderr, "the editor view would not attach\n");
                return 1;
            }

            editor.add (millisecondsSince (start));

            // Let it paint and run its timers, as a window the user looks at.
            frame->pumpFor (std::chrono::milliseconds (50));

            if (i == 0)
                residentEditorOpen = readResidentKiB();

            view->removed();
            view->setFrame (nullptr);
            view = nullptr;
            frame->pumpFor (std::chrono::milliseconds (10));
        }
    }

    std::printf ("%s instance cost (%s)\n\n", KELTO_PRODUCT_NAME, KELTO_BUNDLE_PATH);
    std::printf ("%-44s %10s %10s %10s %6s\n", "time (ms)", "first", "median", "min", "runs");
    std::printf ("%-44s %10.3f %10s %10s %6d\n", "load the module", loadMs, "-", "-", 1);
    printTimingRow ("create + initialise + connect one instance", creation);

    if (hasDisplay)
        printTimingRow ("create + attach its editor view", editor);
    else
        std::printf ("%-44s %10s\n", "create + attach its editor view", "no DISPLAY: run under xvfb-run");

    std::printf ("\n%-44s %10s %10s\n", "resident memory (VmRSS, MiB)", "total", "added");
    printMemoryRow ("before loading the module", residentBeforeLoading, residentBeforeLoading);
    printMemoryRow ("module loaded, no instance", residentLoaded, residentBeforeLoading);
    printMemoryRow ("1 instance", residentOne, residentBeforeLoading);

    printMemoryRow ("16 instances", residentMany, residentBeforeLoading);

    if (residentEditorOpen >= 0)
        printMemoryRow ("16 instances, one editor open", residentEditorOpen, residentBeforeLoading);
    std::printf ("%-44s %10.1f\n",
                 "per instance beyond the first (KiB)",
                 (double) (residentMany - residentOne) / (double) (manyInstances - 1));

    const auto processing = measureProcessing (*instances.front());
    std::printf ("\n%-44s %10s\n", "process(), stereo 48 kHz, 512 frames", "ns/frame");
    std::printf ("%-44s %10.2f\n", KELTO_PRODUCT_NAME ", through the VST3 wrapper", processing.ours);
    if (processing.peer > 0.0)
        std::printf ("%-44s %10.2f\n%-44s %10.3f (target below 1: %s)\n",
                     kelto::bench::LadspaPeer::label,
                     processing.peer,
                     "ratio",
                     processing.ours / processing.peer,
                     processing.ours < processing.peer ? "met" : "MISSED");
    else
        std::printf ("%-44s %10s\n", kelto::bench::LadspaPeer::label, "not installed (swh-plugins)");

    instances.clear();
    frame.reset();
    factory.setHostContext (nullptr);
    return 0;
}
