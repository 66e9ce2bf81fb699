// The carrier's vector sine: its error bound, and exact agreement with (float) std::sin on
// every code path the CPU offers.
#include "plugin/CarrierSine.h"
#include "tests/support/CarrierPaths.h"
#include "tests/support/RingModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using kelto::test::twoPi; // the carrier's own 2 pi, whose phases stay below it
constexpr double pi = twoPi / 2.0;

// Every double within `reach` ulps of each multiple of pi/4 in [0, 2 pi), then ever further
// out, 3 % more each step, as far as `width` radians: where range reduction loses most.
std::vector<double> neighbourhoods (int reach, double width)
{
    std::vector<double> phases;
    for (int k = 0; k <= 8; ++k)
    {
        const auto centre = k * (pi / 4.0);
        for (auto direction : { -1.0, 1.0 })
        {
            auto x = centre;
            for (int i = 0; i < reach; ++i)
            {
                x = std::nextafter (x, direction * 10.0);
                phases.push_back (x);
            }
            for (auto offset = (x - centre) * 2.0; std::abs (offset) < width; offset *= 1.03)
                phases.push_back (centre + offset);
        }
        phases.push_back (centre);
    }

    std::vector<double> inRange;
    for (auto x : phases)
        if (x >= 0.0 && x < twoPi)
            inRange.push_back (x);
    return inRange;
}

std::vector<double> uniformPhases (size_t count, uint64_t seed)
{
    std::mt19937_64 rng (seed);
    std::uniform_real_distribution<double> dist (0.0, twoPi);
    std::vector<double> phases (count);
    for (auto& x : phases)
        x = dist (rng);
    return phases;
}

// Relative error against the sine in long double (64-bit significand on x86-64).
double relativeError (double value, double phase)
{
    const auto exact = std::sin ((long double) phase);
    if (exact == 0.0L)
        return value == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return (double) (std::abs ((long double) value - exact) / std::abs (exact));
}

struct PhaseSet
{
    const char* name;
    std::function<std::vector<double>()> make;
};

const PhaseSet phaseSets[] = {
    { "neighbourhoods of k pi/4", [] { return neighbourhoods (4000, 0.3); } },
    { "uniform", [] { return uniformPhases (1000000, 1); } },
    { "tiny and just below 2 pi",
      []
      {
          std::vector<double> phases { 0.0, std::numeric_limits<double>::min(), 1.0e-300, 1.0e-20, 1.0e-9 };
          for (auto x = twoPi, i = 0.0; i < 1000.0; ++i)
              phases.push_back (x = std::nextafter (x, 0.0));
          return phases;
      } },
};
} // namespace

TEST (CarrierSine, StaysWithinItsErrorBoundAndSoDoesTheLibrary)
{
    if (std::numeric_limits<long double>::digits <= std::numeric_limits<double>::digits)
        GTEST_SKIP() << "needs a long double wider than double";

    for (const auto& set : phaseSets)
    {
        const auto phases = set.make();
        std::vector<double> values (phases.size());

        // The margin the exactness argument relies on holds the library's sine too.
        auto worstLibrary = 0.0;
        for (auto x : phases)
            worstLibrary = std::max (worstLibrary, relativeError (std::sin (x), x));
        EXPECT_LE (worstLibrary, CarrierSine::libraryErrorBound) << set.name;

        for (auto path : kelto::test::availableCarrierPaths())
        {
            CarrierSine::approximate (phases.data(), values.data(), (int) phases.size(), path);
            auto worst = 0.0, worstPhase = 0.0;
            for (size_t i = 0; i < phases.size(); ++i)
                if (const auto e = relativeError (values[i], phases[i]); e > worst)
                    worst = e, worstPhase = phases[i];

            EXPECT_LE (worst, CarrierSine::kernelErrorBound)
                << set.name << ", " << CarrierSine::getName (path) << ", at " << worstPhase;
        }
    }
}

TEST (CarrierSine, RoundsToTheFloatOfTheLibrarysSine)
{
    auto phases = neighbourhoods (20000, 0.5);
    const auto uniform = uniformPhases (2000000, 2);
    phases.insert (phases.end(), uniform.begin(), uniform.end());

    std::vector<float> expected (phases.size());
    for (size_t i = 0; i < phases.size(); ++i)
        expected[i] = (float) std::sin (phases[i]);

    std::vector<float> out (phases.size());
    for (auto path : kelto::test::availableCarrierPaths())
    {
        // Odd lengths and offsets, so that vector remainders and chunk ends are covered too.
        for (size_t start = 0, n = 1; start < phases.size(); start += n, n = n % 700 + 37)
        {
            n = std::min (n, phases.size() - start);
            CarrierSine::toFloat (phases.data() + start, out.data() + start, (int) n, path);
        }

        size_t differences = 0;
        for (size_t i = 0; i < phases.size(); ++i)
            if (std::memcmp (&out[i], &expected[i], sizeof (float)) != 0 && differences++ < 5)
                ADD_FAILURE() << CarrierSine::getName (path) << ": phase " << phases[i] << " gave " << out[i]
                              << ", not " << expected[i];
        EXPECT_EQ (differences, 0u) << CarrierSine::getName (path) << ", of " << phases.size() << " phases";
    }
}

TEST (CarrierSine, FallsBackOnlyNearRoundingBoundaries)
{
    // A double just off a float's rounding boundary, which the margin must send to the library;
    // and the same float's neighbourhood well away from it, which it must not.
    const auto f = 0.5f + 0x1p-20f;
    const auto boundary = (double) f + 0x1p-25; // halfway to the next float
    const double doubtful[] = { std::asin (boundary) };
    const auto clear = uniformPhases (4096, 3);

    for (auto path : kelto::test::availableCarrierPaths())
    {
        SCOPED_TRACE (CarrierSine::getName (path));
        float out[1];
        EXPECT_EQ (CarrierSine::toFloat (doubtful, out, 1, path), 1);
        EXPECT_EQ (out[0], (float) std::sin (doubtful[0]));

        std::vector<float> many (clear.size());
        EXPECT_LE (CarrierSine::toFloat (clear.data(), many.data(), (int) clear.size(), path), 1);
        EXPECT_EQ (CarrierSine::toFloat (clear.data(), many.data(), 0, path), 0);
    }
}

TEST (CarrierSine, ThePathsAreAvailableAsTheCpuSays)
{
    EXPECT_TRUE (CarrierSine::isAvailable (CarrierSine::Path::baseline));
    EXPECT_TRUE (CarrierSine::isAvailable (CarrierSine::fastestPath()));
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    const auto avx2Fma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    EXPECT_EQ (CarrierSine::isAvailable (CarrierSine::Path::avx2Fma), avx2Fma);
    EXPECT_EQ (CarrierSine::fastestPath() == CarrierSine::Path::avx2Fma, avx2Fma);
#endif
}
