#pragma once

namespace kelto::bench
{
/** The settings every signal-path benchmark runs ours and the peer with: a mid-range carrier,
    a partial mix and a small cut, so that no step of the path is skipped. */
constexpr float carrierHz = 700.0f, mixPercent = 70.0f, outputDb = -2.0f;
} // namespace kelto::bench
