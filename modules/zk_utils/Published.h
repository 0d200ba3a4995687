#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zk
{
// A value written by one thread and read by others without locks: the writer bumps a
// sequence number around its write, a reader retries while the number was odd or moved.
// Readers never block the writer; the writer never waits.
template <typename T> class Published
{
    // Plain values only (GLM vectors and matrices declare their own copy operations).
    static_assert (std::is_trivially_destructible_v<T> && std::is_standard_layout_v<T>);
    static constexpr std::size_t num_words = (sizeof (T) + sizeof (std::uint32_t) - 1) / sizeof (std::uint32_t);

public:
    explicit Published (const T& initial = T()) { store (initial); }

    // One writer at a time.
    void store (const T& value) noexcept
    {
        std::array<std::uint32_t, num_words> words{};
        std::memcpy (words.data(), &value, sizeof (T));
        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        for (std::size_t i = 0; i < num_words; ++i)
            data[i].store (words[i], std::memory_order_relaxed);
        sequence.store (s + 2, std::memory_order_release);
    }

    T load() const noexcept
    {
        std::array<std::uint32_t, num_words> words{};
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            for (std::size_t i = 0; i < num_words; ++i)
                words[i] = data[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            if ((before & 1u) == 0 && sequence.load (std::memory_order_relaxed) == before)
                break;
        }
        T value;
        std::memcpy (static_cast<void*> (&value), words.data(), sizeof (T));
        return value;
    }

private:
    std::atomic<std::uint32_t> sequence{0};
    std::array<std::atomic<std::uint32_t>, num_words> data{};
};
} // namespace zk
