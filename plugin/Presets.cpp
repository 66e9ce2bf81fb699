/*
 * Gives the factory presets: six named sets of values for the frequency, mix and output
 * parameters, shared by every caller.
 */
#include "Presets.h"

#include "ParameterIDs.h"

namespace Presets
{
const std::vector<Preset>& getFactoryPresets()
{
    // A function-local static is built once, on the first call (thread-safe since C++11), and
    // lives until the program ends, so the returned reference never dangles.
    static const std::vector<Preset> presets {
        { "Slow Tremolo", { { ID::freq, 4.0f }, { ID::mix, 100.0f }, { ID::output, 0.0f } } },
        { "Classic Ring", { { ID::freq, 220.0f }, { ID::mix, 100.0f }, { ID::output, 0.0f } } },
        { "Robot Voice", { { ID::freq, 90.0f }, { ID::mix, 90.0f }, { ID::output, 1.0f } } },
        { "Metallic Bell", { { ID::freq, 700.0f }, { ID::mix, 70.0f }, { ID::output, -2.0f } } },
        { "Clangorous", { { ID::freq, 1500.0f }, { ID::mix, 60.0f }, { ID::output, -3.0f } } },
        { "Sci-Fi Sweep", { { ID::freq, 45.0f }, { ID::mix, 100.0f }, { ID::output, 0.0f } } },
    };
    return presets;
}
} // namespace Presets
