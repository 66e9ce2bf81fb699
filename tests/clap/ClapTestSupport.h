#pragma once

#include "ClapHost.h"
#include "tests/support/ParameterNumbers.h"
#include "tests/support/RingModel.h"
#include "tests/support/SampleMatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelto::clap::test
{
inline const std::string clapPath = KELTO_CLAP_PATH;

/** The window system the editor embeds into: the one of the system the module is built for. */
#ifdef _WIN32
inline constexpr const char* editorWindowApi = CLAP_WINDOW_API_WIN32;
inline constexpr const char* otherWindowApi = CLAP_WINDOW_API_X11;
#else
inline constexpr const char* editorWindowApi = CLAP_WINDOW_API_X11;
inline constexpr const char* otherWindowApi = CLAP_WINDOW_API_WIN32;
#endif

/** A callback on a thread the headers forbid fails the test that was running, whichever thread
    made it. */
inline const bool threadRulesFailTests = []
{
    Host::onThreadViolation = [] (const std::string& message) { ADD_FAILURE() << message; };
    return true;
}();

using kelto::test::bypassNumber;
using kelto::test::freqNumber;
using kelto::test::mixNumber;
using kelto::test::outputNumber;
using kelto::test::RingModel;
using kelto::test::RingSettings;
using kelto::test::samplesMatch;

/** The module, loaded once for the whole program and kept, as a host keeps a scanned plug-in.
    Unloading is the teardown loop's subject: here, what the system's X libraries that the
    framework opened still hold at exit would read as leaks once they are unloaded with it. */
inline Module& sharedModule()
{
    static auto* module = new Module (clapPath);
    return *module;
}

/** Stereo audio that changes every sample, the same for the same seed. */
inline Host::Channels testSignal (size_t frames, uint32_t seed = 1)
{
    Host::Channels audio (2, std::vector<float> (frames));

    for (auto& channel : audio)
        for (auto& sample : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            sample = (float) ((seed >> 8) & 0xffff) / 65536.0f - 0.5f;
        }

    return audio;
}
} // namespace kelto::clap::test
