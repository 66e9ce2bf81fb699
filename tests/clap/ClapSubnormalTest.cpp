// Blocks of random subnormal samples, as a CLAP conformance fuzzer feeds them, through every path
// of the CLAP, in place and with separate buffers: none comes out. Fully bypassed ("bypass" is the
// parameter a CLAP host's bypass button drives), the output is the input bit for bit except that a
// subnormal becomes a zero of its sign.

#include "ClapTestSupport.h"
#include "tests/support/Subnormals.h"

#include <utility>

namespace kelto::clap::test
{
namespace
{
    TEST (ClapSubnormals, NeverComeOutOnAnyPath)
    {
        struct Path
        {
            const char* name;
            std::vector<std::pair<clap_id, double>> changes; // at the first block
            int firstPassingBlock;                           // from which the input passes; -1 never
        };
        const Path paths[] = {
            { "processing", {}, -1 },
            { "mixed, with a gain ramp", { { mixNumber, 0.375 }, { outputNumber, 0.6 } }, -1 },
            // The fade ends in block 3 (sample 441); from block 4 on, fully bypassed.
            { "fading, then bypassed", { { bypassNumber, 1.0 } }, 4 },
        };
        constexpr uint32_t frames = 128; // a gain ramp (882 samples) and a fade (441) span several

        for (const auto inPlace : { true, false })
            for (const auto& path : paths)
            {
                SCOPED_TRACE (std::string (path.name) + (inPlace ? ", in place" : ", separate buffers"));
                Host host (sharedModule());
                ASSERT_TRUE (host.create());
                ASSERT_TRUE (host.activate (44100.0, 512));
                ASSERT_TRUE (host.startProcessing());

                for (uint32_t block = 0; block < 8; ++block)
                {
                    SCOPED_TRACE ("block " + std::to_string (block));
                    const auto input =
                        block % 2 == 0
                            ? kelto::test::subnormalBlock (2, frames, block + 1)
                            : kelto::test::withSubnormalsBetween (testSignal (frames, block), block);
                    auto audio = input;
                    InputEvents in;
                    if (block == 0)
                        for (const auto& [id, value] : path.changes)
                            in.add (0, id, value);
                    OutputEvents out;

                    ASSERT_EQ (host.process (audio, in, out, inPlace), CLAP_PROCESS_CONTINUE);
                    EXPECT_TRUE (kelto::test::noSubnormals (audio));

                    if (path.firstPassingBlock >= 0 && (int) block >= path.firstPassingBlock)
                    {
                        EXPECT_TRUE (kelto::test::sameBits (kelto::test::subnormalsFlushed (input), audio));
                    }
                }

                host.stopProcessing();
                host.deactivate();
            }
    }
} // namespace
} // namespace kelto::clap::test
