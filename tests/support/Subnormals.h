#pragma once

// Blocks of subnormal samples, as a conformance fuzzer feeds them to a plug-in, and the checks of
// what comes out: no subnormal ever does, and a sample that passes through unchanged keeps its
// bits except that a subnormal becomes a zero of its sign.

#include "RingModel.h"
#include "SampleMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace kelto::test
{
inline bool isSubnormal (float x)
{
    return std::fpclassify (x) == FP_SUBNORMAL;
}

/** Random subnormal samples of both signs, the same for the same seed. */
inline Channels subnormalBlock (size_t numChannels, size_t numSamples, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<uint32_t> mantissa (1, 0x007fffffu), sign (0, 1);
    Channels block (numChannels, std::vector<float> (numSamples));

    for (auto& channel : block)
        for (auto& sample : channel)
        {
            const auto bits = (sign (rng) << 31) | mantissa (rng);
            std::memcpy (&sample, &bits, sizeof (sample));
        }

    return block;
}

/** Audio with every other sample (from the first or the second) replaced by a random subnormal. */
inline Channels withSubnormalsBetween (Channels audio, uint32_t seed)
{
    const auto subnormals = subnormalBlock (audio.size(), audio.empty() ? 0 : audio.front().size(), seed);

    for (size_t ch = 0; ch < audio.size(); ++ch)
        for (size_t i = (seed + ch) % 2; i < audio[ch].size(); i += 2)
            audio[ch][i] = subnormals[ch][i];

    return audio;
}

/** The audio with each subnormal made a zero of the same sign. */
inline Channels subnormalsFlushed (Channels audio)
{
    for (auto& channel : audio)
        for (auto& sample : channel)
            if (isSubnormal (sample))
                sample = std::copysign (0.0f, sample);

    return audio;
}

inline ::testing::AssertionResult noSubnormals (const Channels& audio)
{
    for (size_t ch = 0; ch < audio.size(); ++ch)
        for (size_t i = 0; i < audio[ch].size(); ++i)
            if (isSubnormal (audio[ch][i]))
                return ::testing::AssertionFailure()
                       << "channel " << ch << ", sample " << i << " is subnormal: " << audio[ch][i];

    return ::testing::AssertionSuccess();
}

/** The same samples, bit for bit (a zero's sign too). */
inline ::testing::AssertionResult sameBits (const Channels& expected, const Channels& actual)
{
    return samplesCompare (
        expected, actual, [] (float e, float a) { return std::memcmp (&e, &a, sizeof (float)) == 0; });
}
} // namespace kelto::test
