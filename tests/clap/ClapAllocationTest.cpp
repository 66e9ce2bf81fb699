// process allocates nothing: the host counts every heap request its audio thread makes while the
// plug-in processes, with parameter changes inside the blocks and edits on their way out.

#include "ClapTestSupport.h"
#include "tests/support/CountingAllocator.h"

namespace kelto::clap::test
{
namespace
{
    /** The shared module, with its own heap requests counted as well (on Windows it has its own
        runtime). */
    Module& countedModule()
    {
        auto& module = sharedModule();
        EXPECT_TRUE (module.isLoaded()) << module.getError();
        EXPECT_TRUE (kelto::test::countAllocationsOf (module.getHandle()));
        return module;
    }

    // The count is not blind to the plug-in: saving its state allocates inside the module, and
    // the stream it writes to has room already, so the host allocates nothing meanwhile.
    TEST (ClapRealtime, CountSeesThePluginsAllocations)
    {
        Host host (countedModule());
        ASSERT_TRUE (host.create());
        OutputStream stream;
        stream.bytes.reserve (1 << 20);

        const kelto::test::CountAllocations scope;
        ASSERT_TRUE (host.state()->save (host.getPlugin(), &stream.stream));
        EXPECT_GT (scope.count(), 0);
    }

    TEST (ClapRealtime, ProcessNeverAllocates)
    {
        Host host (countedModule());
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
