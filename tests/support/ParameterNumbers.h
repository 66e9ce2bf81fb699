#pragma once

#include <cstdint>

namespace kelto::test
{
// The parameters' numbers as hosts store them in projects and automation: the VST3's ids, which
// the CLAP shares. Released numbers never change, so the tests hold them as plain numbers.
constexpr uint32_t freqNumber = 3151480;
constexpr uint32_t mixNumber = 108124;
constexpr uint32_t outputNumber = 1141971201;
constexpr uint32_t bypassNumber = 773352680;
} // namespace kelto::test
