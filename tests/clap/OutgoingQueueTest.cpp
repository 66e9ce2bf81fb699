// The CLAP wrapper's outgoing queue alone: what a host receives for the changes made inside the
// plug-in, when its list takes everything or refuses part, and with writers on several threads
// while the reader drains (run in the ThreadSanitizer tree too).

#include "plugin/clap/OutgoingQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace kelto::clap
{
namespace
{
    using Kind = OutgoingQueue::Kind;

    // One event as the host's list received it; the queue hands each one to the callback in
    // `drain` below.
    struct Event
    {
        Kind kind;
        size_t index;
        double value;

        // The value is compared only for value events, so a begin or end matches whatever number
        // the queue passes along with it.
        bool operator== (const Event& other) const
        {
            return kind == other.kind && index == other.index
                   && (kind != Kind::value || value == other.value);
        }
    };

    // Renders events for failure messages, e.g. a begin on 0 then 0.25 on 0 reads "begin 0; value
    // 0=0.250000; ".
    std::string describe (const std::vector<Event>& events)
    {
        std::string text;
        for (const auto& e : events)
            text += (e.kind == Kind::begin ? "begin "
                     : e.kind == Kind::end ? "end "
                                           : "value ")
                    + std::to_string (e.index) + (e.kind == Kind::value ? "=" + std::to_string (e.value) : "")
                    + "; ";
        return text;
    }

    /** The host's output list: takes at most `room` events a drain (unlimited when negative). */
    std::vector<Event> drain (OutgoingQueue& queue, int room = -1, bool* complete = nullptr)
    {
        // Events in the order the queue offered them; a refused event is not added here.
        std::vector<Event> events;
        // What `queue.drain` returns is stored in `complete`; the tests expect true once the host
        // took everything and false after a refusal.
        const auto done = queue.drain (
            [&] (Kind kind, size_t index, double value)
            {
                // With room 2 the third call finds size 2 and refuses. The next test expects the
                // refused event and everything after it to come again at the next drain.
                if (room >= 0 && (int) events.size() >= room)
                    return false;

                events.push_back ({ kind, index, value });
                return true;
            });

        if (complete != nullptr)
            *complete = done;

        return events;
    }

    // What one parameter's changes between two drains reach the host as.
    enum Op
    {
        // B begins and E ends a gesture on parameter 0; V1 sets it to 0.25 and V2 to 0.75.
        B,
        E,
        V1,
        V2
    };

    struct Case
    {
        const char* name;
        // `expected[b]` is what drain b must yield, so `batches` and `expected` have the same
        // length in each case.
        std::vector<std::vector<Op>> batches; // changes before each drain
        std::vector<std::vector<Event>> expected;
    };

    TEST (ClapOutgoingQueue, ChangesReachTheHostCoalescedAndBalanced)
    {
        // All on parameter 0; begin and end carry 0.0, which `Event::operator==` ignores.
        const Event begin { Kind::begin, 0, 0.0 }, end { Kind::end, 0, 0.0 }, v1 { Kind::value, 0, 0.25 },
            v2 { Kind::value, 0, 0.75 };

        // Traced from the table: an end with no begin the host saw is dropped ("an end the host
        // never saw begin" yields only v1), a begin while the host's gesture is open is not sent
        // again, and a value set after an end that is still pending reaches the host before that
        // end.
        const Case cases[] {
            { "a value", { { V1 } }, { { v1 } } },
            { "values coalesce into the last", { { V1, V2, V1, V2 } }, { { v2 } } },
            { "a gesture", { { B, V1, V2, E } }, { { begin, v2, end } } },
            { "two gestures in one batch become one", { { B, V1, E, B, V2, E } }, { { begin, v2, end } } },
            { "a gesture across drains", { { B, V1 }, { V2 }, { E } }, { { begin, v1 }, { v2 }, { end } } },
            { "a gesture ends and the next begins between drains",
              { { B, V1 }, { V2, E, B, V1 }, { E } },
              { { begin, v1 }, { end, begin, v1 }, { end } } },
            { "a value after the end of an open gesture", { { B }, { E, V2 } }, { { begin }, { v2, end } } },
            { "an end the host never saw begin", { { E }, { V1, E } }, { {}, { v1 } } },
            { "a second begin", { { B }, { B, V1 } }, { { begin }, { v1 } } },
            { "nothing", { {}, {} }, { {}, {} } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // A fresh one-parameter queue for each case, so no gesture state carries from one case
            // into the next.
            OutgoingQueue queue (1);

            for (size_t b = 0; b < c.batches.size(); ++b)
            {
                for (auto op : c.batches[b])
                    switch (op)
                    {
                        case B:
                            queue.beginGesture (0);
                            break;
                        case E:
                            queue.endGesture (0);
                            break;
                        case V1:
                            queue.setValue (0, 0.25);
                            break;
                        case V2:
                            queue.setValue (0, 0.75);
                            break;
                    }

                // With unlimited room each drain must leave nothing pending.
                const auto events = drain (queue);
                EXPECT_EQ (events, c.expected[b]) << "drain " << b << ": " << describe (events);
                EXPECT_FALSE (queue.hasPending());
            }
        }
    }

    // A host's list that is full takes the rest at the next call: nothing is lost, the order
    // holds, and the gesture's end always comes.
    TEST (ClapOutgoingQueue, WhatTheListRefusesComesNextTime)
    {
        // The plug-in makes four events here (begin, value, end on 1 and a value on 0), so any
        // room from 0 to 3 refuses at least one, hence `complete` is false.
        for (int room = 0; room <= 3; ++room)
        {
            SCOPED_TRACE ("room for " + std::to_string (room));
            OutgoingQueue queue (2);
            queue.beginGesture (1);
            queue.setValue (1, 0.5);
            queue.endGesture (1);
            queue.setValue (0, 0.125);

            bool complete = true;
            auto events = drain (queue, room, &complete);
            EXPECT_FALSE (complete);
            EXPECT_TRUE (queue.hasPending());

            // More changes while the rest waits.
            queue.setValue (0, 0.375);
            const auto rest = drain (queue, -1, &complete);
            EXPECT_TRUE (complete);
            EXPECT_FALSE (queue.hasPending());
            events.insert (events.end(), rest.begin(), rest.end());

            // Split by parameter because only the order within each parameter is asserted, not how
            // the two interleave.
            std::vector<Event> knob0, knob1;
            for (const auto& e : events)
                (e.index == 0 ? knob0 : knob1).push_back (e);

            EXPECT_EQ (knob1,
                       (std::vector<Event> {
                           { Kind::begin, 1, 0.0 }, { Kind::value, 1, 0.5 }, { Kind::end, 1, 0.0 } }))
                << describe (events);
            ASSERT_FALSE (knob0.empty());
            EXPECT_EQ (knob0.back(), (Event { Kind::value, 0, 0.375 })) << describe (events);
        }
    }

    TEST (ClapOutgoingQueue, ManyChangesNeverOverflow)
    {
        // Four parameters, 100000 gestures round-robin, all undrained until the end.
        OutgoingQueue queue (4);

        for (int i = 0; i < 100000; ++i)
        {
            const auto index = (size_t) (i % 4);
            queue.beginGesture (index);
            queue.setValue (index, i / 100000.0);
            queue.endGesture (index);
        }

        // Index 4 is past the four parameters and 99 far past; the count of 12 below shows both
        // are dropped.
        queue.setValue (4, 1.0); // no such parameter
        queue.beginGesture (99);

        const auto events = drain (queue);
        // 4 parameters × (begin, last value, end), in parameter order.
        ASSERT_EQ (events.size(), 12u) << describe (events);

        // Parameter p's last gesture is at i = 99996 + p, the largest i below 100000 with i % 4 ==
        // p, e.g. p = 3 gives 0.99999.
        for (size_t p = 0; p < 4; ++p)
            EXPECT_EQ (
                std::vector<Event> (events.begin() + (long) (3 * p), events.begin() + (long) (3 * p + 3)),
                (std::vector<Event> { { Kind::begin, p, 0.0 },
                                      { Kind::value, p, (99996 + (int) p) / 100000.0 },
                                      { Kind::end, p, 0.0 } }));
    }

    // Writers on several threads (each with its own knob, all on a shared one) while the reader
    // drains into a list with little room: the host's touch state never breaks, every gesture
    // ends, and the last value of each knob arrives.
    TEST (ClapOutgoingQueue, WritersOnSeveralThreadsAndAReader)
    {
        // The shared knob takes the index after the writers' own, 4 of the five parameters.
        constexpr size_t numWriters = 4, shared = numWriters;
        constexpr int gestures = 2000;
        OutgoingQueue queue (numWriters + 1);

        // Counts running writers; the reader keeps draining concurrently until it reaches 0.
        std::atomic<int> writing { (int) numWriters };
        // Each writer fills only its own slot, after its loop; the reader reads them only after
        // `join`, which orders those writes before the reads.
        std::vector<double> lastWritten (numWriters + 1, -1.0);
        std::vector<std::thread> writers;

        for (size_t w = 0; w < numWriters; ++w)
            writers.emplace_back (
                [&, w]
                {
                    for (int g = 0; g < gestures; ++g)
                    {
                        queue.beginGesture (w);
                        for (int step = 0; step < 3; ++step)
                            queue.setValue (w, (double) (g * 3 + step) / (gestures * 3));
                        queue.endGesture (w);
                        // Each writer sets the shared knob to its own number without a gesture, so
                        // whatever arrives last must lie in [0, numWriters).
                        queue.setValue (shared, (double) w);
                    }

                    lastWritten[w] = (double) (gestures * 3 - 1) / (gestures * 3);
                    --writing;
                });

        std::vector<bool> open (numWriters + 1, false);
        std::vector<double> lastReceived (numWriters + 1, -1.0);
        int failures = 0;
        std::mt19937 random (5);

        auto receive = [&]
        {
            // Room of 0 to 5 per drain from a fixed seed, so refusals fall at the same points in
            // each run.
            int room = (int) (random() % 6);
            return queue.drain (
                [&] (Kind kind, size_t index, double value)
                {
                    // Post-decrement: with room 2 two events are taken and the third call refuses.
                    if (room-- <= 0)
                        return false;

                    // A failure is an unknown index, a begin while that parameter is open, or an
                    // end while it is closed, as the host tracks them.
                    if (index > shared || (kind == Kind::begin && open[index])
                        || (kind == Kind::end && ! open[index]))
                        ++failures;

                    if (kind == Kind::value)
                        lastReceived[index] = value;
                    else
                        open[index] = kind == Kind::begin;

                    return true;
                });
        };

        while (writing.load() > 0)
            receive();

        for (auto& t : writers)
            t.join();

        // After the joins no writer remains, so this ends once the queue reports nothing pending.
        while (queue.hasPending())
            receive();

        EXPECT_EQ (failures, 0);

        for (size_t w = 0; w < numWriters; ++w)
        {
            SCOPED_TRACE (w);
            EXPECT_FALSE (open[w]);
            EXPECT_EQ (lastReceived[w], lastWritten[w]);
        }

        EXPECT_FALSE (open[shared]);
        EXPECT_GE (lastReceived[shared], 0.0);
        EXPECT_LT (lastReceived[shared], (double) numWriters);
    }
} // namespace
} // namespace kelto::clap
