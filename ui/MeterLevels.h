#pragma once

#include <atomic>

namespace kelto::ui
{
/** The level feed: peaks the processor publishes from the audio thread once per host block, and
    the editor's meters poll. Linear magnitudes, 1.0 = full scale. Relaxed loads and stores: each
    field stands alone. */
struct MeterLevels
{
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
};
} // namespace kelto::ui
