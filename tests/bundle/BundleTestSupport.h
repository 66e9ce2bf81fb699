#pragma once

#include "PluginClasses.h"
#include "Vst3Host.h"
#include "tests/support/ParameterNumbers.h"
#include "tests/support/RingModel.h"
#include "tests/support/SampleMatch.h"

#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelto::vst3::test
{
inline const std::string bundlePath = KELTO_BUNDLE_PATH;

inline VST3::UID uidFromText (const char* text)
{
    auto uid = VST3::UID::fromString (std::string (text));
    return uid ? *uid : VST3::UID {};
}

inline const auto componentClassID = uidFromText (componentClassText);
inline const auto controllerClassID = uidFromText (controllerClassText);
inline const auto compatibilityClassID = uidFromText (compatibilityClassText);

// VST3 parameter IDs as hosts store them in projects and automation.
constexpr Steinberg::Vst::ParamID freqID = kelto::test::freqNumber;
constexpr Steinberg::Vst::ParamID mixID = kelto::test::mixNumber;
constexpr Steinberg::Vst::ParamID outputID = kelto::test::outputNumber;
constexpr Steinberg::Vst::ParamID bypassID = kelto::test::bypassNumber;
constexpr Steinberg::Vst::ParamID hostBypassID = 0x62797073;
constexpr Steinberg::Vst::ParamID programID = 0x70727374;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
using kelto::test::RingModel;
using kelto::test::RingSettings;
using kelto::test::samplesMatch;
using kelto::test::twoPi;

/** The bundle, loaded once for the whole program, as a host keeps a scanned module. */
struct Bundle
{
    std::string error;
    VST3::Hosting::Module::Ptr module = loadModule (bundlePath, error);

    static Bundle& get()
    {
        static Bundle bundle;
        return bundle;
    }
};

/** The host application for tests that drive no window: JUCE then services its own messages. */
inline HostContext& getHeadlessHost()
{
    static HostContext host;
    return host;
}

/** A new, initialised and connected instance; fails the calling test when the bundle misbehaves. */
inline std::unique_ptr<PluginInstance> makeInstance (Steinberg::FUnknown* host = &getHeadlessHost())
{
    auto& bundle = Bundle::get();

    if (bundle.module == nullptr)
    {
        ADD_FAILURE() << "cannot load " << bundlePath << ": " << bundle.error;
        return nullptr;
    }

    bundle.module->getFactory().setHostContext (host);
    auto instance = std::make_unique<PluginInstance> (bundle.module->getFactory(), componentClassID, host);

    if (! instance->getError().empty())
    {
        ADD_FAILURE() << instance->getError();
        return nullptr;
    }

    return instance;
}

/** Hands the factory the headless host again when a test that used its own host context ends: the
    factory keeps the context it was given, and the test's context dies with the test.
*/
struct HeadlessAgain
{
    HeadlessAgain() = default;
    HeadlessAgain (const HeadlessAgain&) = delete;
    HeadlessAgain& operator= (const HeadlessAgain&) = delete;

    ~HeadlessAgain()
    {
        if (auto& module = Bundle::get().module)
            module->getFactory().setHostContext (&getHeadlessHost());
    }
};

/** numChannels copies of amplitude * sin (2 pi f t), continuing from sample startSample. */
inline Channels
    makeSine (size_t numChannels, int numSamples, long long startSample, double frequency, float amplitude)
{
    std::vector<float> samples ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] =
            amplitude * (float) std::sin (twoPi * frequency * (double) (startSample + i) / sampleRate);

    return Channels (numChannels, samples);
}

/** Feeds the processor as a host's audio thread does, until it is destroyed: a stereo sine, one
    block per period, with the parameter changes given for each block's first sample.
*/
class AudioThread
{
public:
    using Changes = std::function<std::vector<ParamChange> (long long firstSample)>;

    AudioThread (PluginInstance& p, std::chrono::milliseconds blockPeriod, Changes changesToSend = {})
        : instance (p), period (blockPeriod), changes (std::move (changesToSend)), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> numBlocks { 0 }, numFailures { 0 };

private:
    void run()
    {
        Channels output;

        for (long long position = 0; ! stop; position += blockSize)
        {
            const auto blockChanges = changes ? changes (position) : std::vector<ParamChange> {};

            if (instance.process (makeSine (2, blockSize, position, 440.0, 0.5f), output, blockChanges)
                != Steinberg::kResultOk)
                ++numFailures;

            ++numBlocks;
            std::this_thread::sleep_for (period);
        }
    }

    PluginInstance& instance;
    const std::chrono::milliseconds period;
    const Changes changes;
    std::atomic<bool> stop { false };
    std::thread thread;

    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;
};

inline std::string toUtf8 (const Steinberg::Vst::TChar* text)
{
    return VST3::StringConvert::convert (text);
}

} // namespace kelto::vst3::test
