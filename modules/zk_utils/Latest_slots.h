#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// A value handed between threads with the latest write winning, in a fixed set of
// preallocated slots: no allocation, no lock, no waiting on another thread. Any thread
// may write and any thread may read; a reader pins the slot it reads, and a writer only
// takes a slot that is neither the current one nor pinned nor being written. A write
// finds no slot only when every slot is busy at once; it is then dropped and counted.
template <typename T, std::size_t slot_count> class Latest_slots
{
public:
    static_assert (slot_count >= 3);

    // Reads the current slot while it lives; value() is null when there is none.
    class Pin
    {
    public:
        Pin (const Pin&) = delete;
        Pin& operator= (const Pin&) = delete;
        ~Pin()
        {
            if (index >= 0)
                owner.users[std::size_t (index)].fetch_sub (1);
        }

        const T* value() const { return index >= 0 ? &owner.slots[std::size_t (index)] : nullptr; }
        int slot() const { return index; }

    private:
        friend class Latest_slots;
        Pin (const Latest_slots& o, int i) : owner (o), index (i) {}
        const Latest_slots& owner;
        int index;
    };

    // Every slot, for preparing them before any thread uses them.
    std::array<T, slot_count>& all_slots() { return slots; }

    // A slot to fill, then publish(); -1 when none is free.
    int begin_write() noexcept
    {
        for (std::size_t i = 0; i < slot_count; ++i)
        {
            const int slot = int (i);
            if (current.load() == slot || users[i].load() != 0)
                continue;
            if (busy[i].exchange (true))
                continue;
            // A reader may have pinned it, or another writer published it, meanwhile.
            if (current.load() == slot || users[i].load() != 0)
            {
                busy[i].store (false);
                continue;
            }
            return slot;
        }
        dropped.fetch_add (1);
        return -1;
    }

    T& slot (int index) noexcept { return slots[std::size_t (index)]; }

    void publish (int index) noexcept
    {
        current.store (index);
        busy[std::size_t (index)].store (false);
    }

    Pin read() const noexcept
    {
        for (;;)
        {
            const int index = current.load();
            if (index < 0)
                return Pin (*this, -1);
            users[std::size_t (index)].fetch_add (1);
            if (current.load() == index)
                return Pin (*this, index);
            users[std::size_t (index)].fetch_sub (1);
        }
    }

    // Withdraws the current value if it is still the one in `slot`; a newer one stays.
    bool clear_if_current (int slot) noexcept
    {
        int expected = slot;
        return current.compare_exchange_strong (expected, -1);
    }

    std::size_t dropped_writes() const noexcept { return dropped.load(); }

private:
    std::array<T, slot_count> slots{};
    mutable std::array<std::atomic<int>, slot_count> users{};
    std::array<std::atomic<bool>, slot_count> busy{};
    std::atomic<int> current{-1};
    std::atomic<std::size_t> dropped{0};
};
