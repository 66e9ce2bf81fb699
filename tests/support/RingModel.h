#pragma once

#include "LinearRamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelto::test
{
/** 2π as the carrier law states it; the same double as the framework's constant. */
constexpr double twoPi = 6.283185307179586;

/** Audio as the tests pass it around: [channel][sample]. */
using Channels = std::vector<std::vector<float>>;

/** The four parameters in their own units, as a host or a control sets them. */
struct RingSettings
{
    float freqHz = 220.0f, mixPercent = 100.0f, outputDb = 0.0f;
    bool bypass = false;
};

/** The ring modulator's signal law, written from its definition and not from the processor's
    code, so that every test and program that needs expected output takes it from here.

    One double-precision carrier phase shared by all channels; frequency and mix hold for a
    block; the output gain follows a 20 ms linear ramp and the bypass weight a 10 ms one; the
    dry path of the crossfade is the input at unity gain. It keeps time as a processor does, so
    feeding it the same blocks and settings gives the same samples, bit for bit. */
class RingModel
{
public:
    /** What a prepare does: the carrier restarts at phase 0 and both ramps end at their target.
        Before the first prepare the rate is 44.1 kHz and changes take effect without a ramp. */
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        phase = 0.0;
        gain.reset ((int) (gainRampSeconds * sampleRate));
        bypass.reset ((int) (bypassRampSeconds * sampleRate));
    }

    /** One block, in place; also steps the carrier and the ramps when there are no channels. */
    void process (Channels& block, size_t numSamples, const RingSettings& settings)
    {
        const auto dry = block;
        const auto n = (int) numSamples;

        bypass.setTarget (settings.bypass ? 1.0f : 0.0f);
        const auto crossfade = n > 0 && (settings.bypass || bypass.active());

        const auto m = std::clamp (settings.mixPercent * 0.01f, 0.0f, 1.0f);
        const auto delta = carrierIncrement (settings.freqHz);
        gain.setTarget (settings.outputDb > -100.0f ? std::pow (10.0f, settings.outputDb * 0.05f) : 0.0f);

        for (int i = 0; i < n; ++i)
        {
            const auto c = nextCarrier();
            advance (delta);

            const auto g = gain.next();
            const auto w = crossfade ? bypass.next() : 0.0f;

            for (size_t ch = 0; ch < block.size(); ++ch)
            {
                const auto x = block[ch][(size_t) i];
                auto y = (x * (1.0f - m) + (x * c) * m) * g;

                if (crossfade)
                    y = y * (1.0f - w) + dry[ch][(size_t) i] * w;

                block[ch][(size_t) i] = y;
            }
        }
    }

    void process (Channels& block, const RingSettings& settings)
    {
        process (block, block.empty() ? 0 : block.front().size(), settings);
    }

    /** The block's output for this input, leaving the input as it was. */
    Channels processed (Channels block, const RingSettings& settings)
    {
        process (block, settings);
        return block;
    }

    /** The carrier value the next sample meets, without advancing it. */
    float nextCarrier() const { return (float) std::sin (phase); }

    double getPhase() const { return phase; }

    /** Sets the carrier to a phase in [0, 2π) found elsewhere, e.g. read back from the output. */
    void setPhase (double newPhase) { phase = newPhase; }

    /** Moves the carrier on by one sample at this frequency. */
    void stepCarrier (float freqHz) { advance (carrierIncrement (freqHz)); }
    double getSampleRate() const { return sampleRate; }

    /** The per-sample phase step at a frequency: below 2π within the parameter's range; a rate so
        low that a step spans turns keeps only the part of a turn, and a step that is not finite
        leaves the carrier standing. */
    double carrierIncrement (float freqHz) const
    {
        auto delta = (double) freqHz * twoPi / sampleRate;

        if (! std::isfinite (delta))
            return 0.0;

        return delta >= twoPi ? std::fmod (delta, twoPi) : delta;
    }

    static constexpr double gainRampSeconds = 0.02, bypassRampSeconds = 0.01;

private:
    void advance (double delta)
    {
        phase += delta;

        if (phase >= twoPi)
            phase -= twoPi;
    }

    double sampleRate = 44100.0, phase = 0.0;
    LinearRamp gain { 1.0f }, bypass { 0.0f };
};
} // namespace kelto::test
