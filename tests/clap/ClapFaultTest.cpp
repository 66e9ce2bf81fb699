// The editor's construction failing half-way, as it does when memory runs out: this program's
// malloc can be told to fail on a thread (the plug-in carries its own C++ runtime, whose operator
// new then throws std::bad_alloc), and the host arms it right after the plug-in registers its
// timer, so that building (or scaling) the window throws inside gui.create.

#include "ClapTestSupport.h"

#include <cstddef>

extern "C" void* __libc_malloc (size_t);

namespace
{
thread_local int allocationsUntilFailure = 0;
} // namespace

extern "C" void kelto_test_fail_allocation (int count)
{
    allocationsUntilFailure = count;
}

extern "C" void* malloc (size_t size)
{
    if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0)
        return nullptr;

    return __libc_malloc (size);
}

namespace kelto::clap::test
{
namespace
{
    // The window's first allocation failing, then the editor's: create fails, and leaves no
    // timer registered and no editor behind, so the next create works, and its destroy leaves
    // nothing either. (Later allocations are inside the framework's editor constructor, which is
    // noexcept: a failure there ends the process whatever the wrapper does.)
    TEST (ClapEditorFaults, CreateThatThrowsLeavesNothingRegistered)
    {
        int failures = 0;

        for (int failAt : { 1, 2 })
        {
            SCOPED_TRACE ("allocation " + std::to_string (failAt) + " after the timer fails");
            Host host (sharedModule());
            ASSERT_TRUE (host.create());
            auto* gui = host.gui();
            auto* plugin = host.getPlugin();

            host.failAllocationAfterNextTimer (failAt);
            const auto created = gui->create (plugin, CLAP_WINDOW_API_X11, false);
            kelto_test_fail_allocation (0);

            if (created)
                gui->destroy (plugin);
            else
                ++failures;

            EXPECT_EQ (host.numTimers(), 0u);

            ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
            EXPECT_EQ (host.numTimers(), 1u);
            uint32_t width = 0, height = 0;
            EXPECT_TRUE (gui->get_size (plugin, &width, &height));
            EXPECT_EQ (width, 720u);
            gui->destroy (plugin);
            EXPECT_EQ (host.numTimers(), 0u);
        }

        EXPECT_EQ (failures, 2);
    }
} // namespace
} // namespace kelto::clap::test
