// Blocks of random subnormal samples, as a conformance fuzzer feeds them, through every path of
// the built bundle: none comes out. Fully bypassed, by "bypass" or by the host's own bypass, the
// output is the input bit for bit except that a subnormal becomes a zero of its sign.

#include "BundleTestSupport.h"
#include "tests/support/Subnormals.h"

namespace kelto::vst3::test
{
namespace
{
    using namespace Steinberg;

    struct SubnormalPath
    {
        const char* name;
        std::vector<ParamChange> changes; // at the first block
        int firstPassingBlock;            // from which the input passes; -1 never
    };

    void PrintTo (const SubnormalPath& path, std::ostream* os)
    {
        *os << path.name;
    }

    class SubnormalInput : public ::testing::TestWithParam<SubnormalPath>
    {
    };

    TEST_P (SubnormalInput, NeverComesOut)
    {
        auto instance = makeInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->startProcessing (sampleRate, blockSize));
        const auto& path = GetParam();
        Channels output;

        // Blocks of 128 samples: a gain ramp (882 samples) and a fade (441) span several.
        constexpr int frames = 128;

        for (uint32_t block = 0; block < 8; ++block)
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            const auto input = block % 2 == 0
                                   ? kelto::test::subnormalBlock (2, frames, block + 1)
                                   : kelto::test::withSubnormalsBetween (
                                       makeSine (2, frames, (long long) block * frames, 440.0, 0.5f), block);

            ASSERT_EQ (
                instance->process (input, output, block == 0 ? path.changes : std::vector<ParamChange> {}),
                kResultOk);
            EXPECT_TRUE (kelto::test::noSubnormals (output));

            if (path.firstPassingBlock >= 0 && (int) block >= path.firstPassingBlock)
            {
                EXPECT_TRUE (kelto::test::sameBits (kelto::test::subnormalsFlushed (input), output));
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (
        Bundle,
        SubnormalInput,
        ::testing::Values (
            SubnormalPath { "Processing", {}, -1 },
            SubnormalPath { "MixedWithAGainRamp", { { mixID, 0.375 }, { outputID, 0.6 } }, -1 },
            // The fade ends in block 3 (sample 441); from block 4 on, fully bypassed.
            SubnormalPath { "FadingThenBypassed", { { bypassID, 1.0 } }, 4 },
            SubnormalPath { "HostBypass", { { hostBypassID, 1.0 } }, 0 }),
        [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace kelto::vst3::test
