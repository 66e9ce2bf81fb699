#pragma once

#include "plugin/CarrierSine.h"

#include <vector>

namespace kelto::test
{
/** The carrier's code paths this CPU can run, so that a test covers each of them. */
inline std::vector<CarrierSine::Path> availableCarrierPaths()
{
    std::vector<CarrierSine::Path> paths;
    for (auto path : CarrierSine::allPaths)
        if (CarrierSine::isAvailable (path))
            paths.push_back (path);
    return paths;
}
} // namespace kelto::test
