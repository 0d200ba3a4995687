#pragma once

#include <array>
#include <atomic>

namespace zk
{
// Hands the latest of a series of values from one writer thread to one reader thread
// without locks or allocation (triple buffering): the writer never waits, the reader
// sees the newest complete value. T's assignment must not allocate for this to hold
// (reserve string capacity in the constructor's initial value).
template <typename T> class Latest_value
{
public:
    explicit Latest_value (const T& initial = {}) : slots{initial, initial, initial} {}

    // Writer thread.
    void publish (const T& value)
    {
        slots[static_cast<std::size_t> (back)] = value;
        back = middle.exchange (back | fresh) & index_mask;
    }

    // Reader thread: true and the newest value when one was published since the last take.
    bool take (T& value)
    {
        if ((middle.load() & fresh) == 0)
            return false;
        front = middle.exchange (front) & index_mask;
        value = slots[static_cast<std::size_t> (front)];
        return true;
    }

private:
    static constexpr int fresh = 4;
    static constexpr int index_mask = 3;

    std::array<T, 3> slots;
    std::atomic<int> middle{1};
    int back = 0;  // writer's
    int front = 2; // reader's
};
} // namespace zk
