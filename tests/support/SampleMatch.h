#pragma once

#include "RingModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelto::test
{
/** Compares audio sample by sample and names the first sample for which `same (expected,
    actual)` is false. */
template <typename Same>
::testing::AssertionResult samplesCompare (const Channels& expected, const Channels& actual, Same same)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "channel count " << actual.size() << ", expected " << expected.size();

    for (size_t ch = 0; ch < expected.size(); ++ch)
    {
        if (expected[ch].size() != actual[ch].size())
            return ::testing::AssertionFailure() << "channel " << ch << " has " << actual[ch].size()
                                                 << " samples, expected " << expected[ch].size();

        for (size_t i = 0; i < expected[ch].size(); ++i)
            if (! same (expected[ch][i], actual[ch][i]))
                return ::testing::AssertionFailure() << "channel " << ch << ", sample " << i << ": "
                                                     << actual[ch][i] << ", expected " << expected[ch][i];
    }

    return ::testing::AssertionSuccess();
}

/** Compares audio sample by sample and names the first sample that differs by more than the
    tolerance (0 asks for the same bits' value); a non-finite sample never matches. */
inline ::testing::AssertionResult
    samplesMatch (const Channels& expected, const Channels& actual, float tolerance = 0.0f)
{
    return samplesCompare (expected,
                           actual,
                           [tolerance] (float e, float a)
                           { return std::isfinite (a) && std::abs (e - a) <= tolerance; });
}
} // namespace kelto::test
