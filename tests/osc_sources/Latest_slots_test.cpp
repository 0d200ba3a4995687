/*
 * Races two writers against two readers over Latest_slots, then uses up its slots on a single
 * thread. A writer takes a slot with begin_write(), fills it and makes it current with publish().
 * A reader holds the current value through the pin that read() returns, and clear_if_current()
 * withdraws it.
 */
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zk_utils/Latest_slots.h"

namespace
{
// Every word of a value carries the same number, so a read that mixes two writes shows.
struct Words
{
    std::array<long, 64> words{};
};

TEST (Latest_slots, readers_never_see_a_torn_value_while_two_writers_race_and_the_latest_wins)
{
    Latest_slots<Words, 5> slots;
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    std::atomic<long> reads{0};

    // The writers count from 0 and from 1000000, 200000 numbers each, so no number belongs to both
    // and a mix of their writes shows too.
    const auto writer = [&] (long first)
    {
        for (long n = first; n < first + 200000; ++n)
        {
            const int slot = slots.begin_write();
            if (slot < 0)
                continue;
            slots.slot (slot).words.fill (n);
            slots.publish (slot);
        }
    };
    const auto reader = [&] (bool withdraw)
    {
        while (!stop.load())
        {
            const auto pin = slots.read();
            if (const auto* value = pin.value())
            {
                for (const long word : value->words)
                    if (word != value->words[0])
                        ++torn;
                ++reads;
                if (withdraw)
                    slots.clear_if_current (pin.slot());
            }
        }
    };

    std::thread a (writer, 0), b (writer, 1000000);
    std::thread plain (reader, false), withdrawing (reader, true);
    a.join();
    b.join();
    // Set only after both writers have finished, so the readers keep reading as long as anything
    // is written.
    stop = true;
    plain.join();
    withdrawing.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (reads.load(), 0);

    // Alone, each write is the value read next; a withdrawn one is gone.
    for (long n : {7L, 8L})
    {
        const int slot = slots.begin_write();
        ASSERT_GE (slot, 0);
        slots.slot (slot).words.fill (n);
        slots.publish (slot);
    }
    const auto pin = slots.read();
    ASSERT_NE (pin.value(), nullptr);
    EXPECT_EQ (pin.value()->words[0], 8);
    EXPECT_TRUE (slots.clear_if_current (pin.slot()));
    EXPECT_EQ (slots.read().value(), nullptr);
}

TEST (Latest_slots, a_write_finds_no_slot_only_while_every_other_slot_is_pinned_or_written)
{
    Latest_slots<Words, 3> slots;
    const int first = slots.begin_write();
    slots.publish (first);
    {
        const auto pinned = slots.read();
        const int second = slots.begin_write();
        const int third = slots.begin_write();
        ASSERT_GE (second, 0);
        ASSERT_GE (third, 0);
        // Slot first is current and pinned and the other two are being written, so none of the
        // three is left.
        EXPECT_EQ (slots.begin_write(), -1);
        slots.publish (second);
        // The first is no longer current, but a reader still holds it.
        EXPECT_EQ (slots.begin_write(), -1);
        EXPECT_EQ (slots.dropped_writes(), 2u);
        slots.publish (third);
    }
    // With the pin gone and third current, first and second can be written again.
    EXPECT_GE (slots.begin_write(), 0);
}
} // namespace
