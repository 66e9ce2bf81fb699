#pragma once

// Changes made inside the plug-in (its editor, a preset) on their way to a CLAP host. Kept apart
// from the wrapper so that a test can drive it alone, from many threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelto::clap
{
/** One slot per parameter, sized once: any number of threads write, one reader at a time (the
    host's process or flush) takes the changes out. Nothing is dropped for want of room: the
    values of a parameter coalesce into its latest, its gestures into at most "end, begin, end",
    and what the host's list refuses waits for the next reader. The reader also remembers which
    gestures the host holds open, so the host never gets an end without a begin or two begins.
    Writers and the reader never lock or allocate. The writers' marks are sequentially
    consistent, so a writer that then reads a flag the reader's thread set first (the wrapper's
    "processing") and a reader's thread that sets it then asks hasPending cannot both miss. */
class OutgoingQueue
{
public:
    enum class Kind
    {
        begin,
        value,
        end
    };

    explicit OutgoingQueue (size_t numParametersIn)
        : numParameters (numParametersIn), slots (std::make_unique<Slot[]> (numParametersIn))
    {
    }

    size_t size() const noexcept { return numParameters; }

    // Writers: any thread. An index out of range is ignored.
    void beginGesture (size_t index) noexcept { record (index, Op::begin); }
    void endGesture (size_t index) noexcept { record (index, Op::end); }

    void setValue (size_t index, double value) noexcept
    {
        if (index >= numParameters)
            return;

        slots[index].value.store (value, std::memory_order_relaxed);
        slots[index].fresh.fetch_or (valueBit);
    }

    /** True while anything waits for the host. Any thread. */
    bool hasPending() const noexcept
    {
        for (size_t i = 0; i < numParameters; ++i)
            if (slots[i].fresh.load() != 0 || slots[i].carried.load (std::memory_order_relaxed) != 0)
                return true;

        return false;
    }

    /** Hands the waiting changes to `push (Kind, index, value) -> bool`, in order for each
        parameter. Stops at the first one refused, which waits with the rest for the next call.
        Returns true when everything went. Reader only. */
    template <typename Push>
    bool drain (Push&& push)
    {
        for (size_t i = 0; i < numParameters; ++i)
        {
            auto& slot = slots[i];
            const auto fresh = slot.fresh.exchange (0);
            auto state = slot.carried.load (std::memory_order_relaxed);

            if (fresh != 0)
            {
                state = merge (state, fresh);

                if ((fresh & valueBit) != 0)
                    slot.carriedValue = slot.value.load (std::memory_order_relaxed);
            }

            const auto sent = send (slot, i, state, push);
            slot.carried.store (state, std::memory_order_relaxed);

            if (! sent)
                return false;
        }

        return true;
    }

private:
    // A parameter's waiting changes: its latest value, an end for a gesture the host already
    // holds open, a begin, and an end after that begin.
    static constexpr uint8_t valueBit = 1, endBeforeBit = 2, beginBit = 4, endAfterBit = 8;

    enum class Op
    {
        begin,
        end
    };

    struct Slot
    {
        std::atomic<uint8_t> fresh { 0 };
        std::atomic<double> value { 0.0 };
        // The reader's own: what the host's list refused last time, and the host's touch state.
        std::atomic<uint8_t> carried { 0 };
        double carriedValue = 0.0;
        bool openForHost = false;
    };

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<uint8_t>::is_always_lock_free);

    /** A gesture's begin or end after the changes in `state`. A begin right after an end of the
        same batch reopens it (the host sees one longer gesture); repeats change nothing. */
    static uint8_t apply (uint8_t state, Op op) noexcept
    {
        if (op == Op::begin)
        {
            if ((state & beginBit) == 0)
                return state | beginBit;

            return state & (uint8_t) ~endAfterBit;
        }

        return state | ((state & beginBit) != 0 ? endAfterBit : endBeforeBit);
    }

    /** The older changes followed by the newer. */
    static uint8_t merge (uint8_t older, uint8_t newer) noexcept
    {
        auto state = older | (newer & valueBit);

        if ((newer & endBeforeBit) != 0)
            state = apply (state, Op::end);
        if ((newer & beginBit) != 0)
            state = apply (state, Op::begin);
        if ((newer & endAfterBit) != 0)
            state = apply (state, Op::end);

        return state;
    }

    void record (size_t index, Op op) noexcept
    {
        if (index >= numParameters)
            return;

        auto& fresh = slots[index].fresh;
        auto state = fresh.load (std::memory_order_relaxed);

        while (! fresh.compare_exchange_weak (state, apply (state, op)))
        {
        }
    }

    /** Sends what `state` holds, clearing each bit as it goes; false if the host refused one. */
    template <typename Push>
    static bool send (Slot& slot, size_t index, uint8_t& state, Push& push)
    {
        // A value without a new gesture belongs before the end of the open one.
        const uint8_t order[] = { (state & beginBit) != 0 ? uint8_t (0) : valueBit,
                                  endBeforeBit,
                                  beginBit,
                                  (state & beginBit) != 0 ? valueBit : uint8_t (0),
                                  endAfterBit };

        for (auto bit : order)
        {
            if ((state & bit) == 0)
                continue;

            const auto isEnd = bit == endBeforeBit || bit == endAfterBit;
            const auto kind = bit == valueBit ? Kind::value : (isEnd ? Kind::end : Kind::begin);
            // An end the host never saw begin, or a second begin, is left out.
            const auto wanted = kind == Kind::value || (isEnd == slot.openForHost);

            if (wanted && ! push (kind, index, slot.carriedValue))
                return false;

            if (wanted && kind != Kind::value)
                slot.openForHost = ! isEnd;

            state &= (uint8_t) ~bit;
        }

        return true;
    }

    const size_t numParameters;
    std::unique_ptr<Slot[]> slots;
};
} // namespace kelto::clap
