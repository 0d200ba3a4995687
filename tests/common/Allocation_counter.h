#pragma once

#include <cstddef>

namespace orvn_test
{
// Counts the allocations and frees made on the calling thread while it lives, to prove
// that an audio path allocates nothing. Programs that use it link the object library
// orvn_allocation_counter, which replaces every form of the global allocation functions and,
// outside the sanitizer builds, the C library's malloc family too.
class Allocation_counter
{
public:
    Allocation_counter();
    Allocation_counter (const Allocation_counter&) = delete;
    Allocation_counter& operator= (const Allocation_counter&) = delete;

    std::size_t allocations() const;
    std::size_t frees() const;
    std::size_t calls() const { return allocations() + frees(); }

private:
    std::size_t allocations_at_start;
    std::size_t frees_at_start;
};

// Makes the compiler assume the pointer escapes, so that a test's own new/delete
// pair is not optimised away.
inline void keep (const void* pointer)
{
    asm volatile("" : : "g"(pointer) : "memory");
}

// Bytes requested by every thread of the program since it started.
std::size_t total_bytes_allocated();
} // namespace orvn_test
