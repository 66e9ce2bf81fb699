// process allocates nothing: the host counts every heap request its audio thread makes while the
// plug-in processes, with parameter changes inside the blocks and edits on their way out.

#include "ClapTestSupport.h"
#include "tests/support/CountingAllocator.h"

namespace kelto::clap::test
{
namespace
{
    TEST (ClapRealtime, ProcessNeverAllocates)
    {
        Host host (sharedModule());
        ASSERT_TRUE (host.create());
        ASSERT_TRUE (host.activate (48000.0, 512));
        ASSERT_TRUE (host.startProcessing());

        // Warm up: the first blocks may meet the framework's lazy set-up on this thread.
        const Host::Wrapper counted = [] (const std::function<void()>& call)
        {
            const kelto::test::CountAllocations scope;
            call();
            EXPECT_EQ (scope.count(), 0);
        };

        for (int block = 0; block < 400; ++block)
        {
            const auto frames = (uint32_t) (1 + (block * 37) % 512);
            auto audio = testSignal (frames, (uint32_t) block);
            InputEvents in;
            in.add (0, freqNumber, (block % 10) / 10.0);
            in.add (frames / 2, mixNumber, (block % 7) / 7.0);
            in.add (frames - 1, outputNumber, (block % 5) / 5.0);
            in.add (frames - 1, bypassNumber, (block / 50) % 2);
            OutputEvents out;
            ASSERT_EQ (host.process (audio, in, out, block % 2 == 0, block < 4 ? Host::Wrapper {} : counted),
                       CLAP_PROCESS_CONTINUE);
        }

        host.stopProcessing();
        host.deactivate();
    }
} // namespace
} // namespace kelto::clap::test
