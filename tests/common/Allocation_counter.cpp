/*
 * Routes the global operator new and delete forms, and outside sanitizer builds the C allocation
 * functions, through counters before the C library does the work. The new forms meet in allocate
 * and the delete forms in release, while the C functions count and then call the __libc_ names
 * directly. The two per-thread counts only grow; an Allocation_counter remembers them when it is
 * made and reports the difference, so counters can nest and nothing is ever reset. The byte total
 * is shared by all threads.
 */
#include "Allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// The sanitizers replace the C allocation functions themselves and must see every block:
// their builds count the C++ forms only, allocating through the C functions.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVN_COUNT_C_ALLOCATIONS 1
#else
#define ORVN_COUNT_C_ALLOCATIONS 0
#endif

// The C library's own allocator, under the names it keeps beside malloc and free: the
// replacements below count and hand on to it.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* memory, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void __libc_free (void* memory);
}

namespace
{
// Plain thread-locals: no constructor, so they are safe to touch from inside operator new.
thread_local std::size_t thread_allocations = 0;
// Goes up on the thread that frees, which need not be the one that allocated the block.
thread_local std::size_t thread_frees = 0;
std::atomic<std::size_t> bytes_allocated{0};

// Runs inside operator new and malloc, so it must not allocate itself: that would come straight
// back here. It counts requests before they are tried, so a failed one counts too.
void count_allocation (std::size_t size) noexcept
{
    ++thread_allocations;
    // Relaxed is enough: only the sum matters, and no other data is published through it.
    bytes_allocated.fetch_add (size, std::memory_order_relaxed);
}

// Calls the __libc_ names where malloc is replaced below, since going through malloc would count
// the same block twice. Returns null on failure, which the nothrow forms hand to their caller.
void* allocate (std::size_t size, std::size_t alignment) noexcept
{
    count_allocation (size);
    // operator new must give a non-null pointer even for zero bytes, so one byte is asked for. The
    // count above has already seen the real size: one allocation, zero bytes.
    if (size == 0)
        size = 1;
#if ORVN_COUNT_C_ALLOCATIONS
    if (alignment > alignof (std::max_align_t))
        return __libc_memalign (alignment, size);
    return __libc_malloc (size);
#else
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at 64 become (100 + 63) / 64 * 64 = 128.
    if (alignment > alignof (std::max_align_t))
        return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
    return std::malloc (size);
#endif
}

void* allocate_or_throw (std::size_t size, std::size_t alignment)
{
    if (void* memory = allocate (size, alignment))
        return memory;
    throw std::bad_alloc();
}

// Shared end of the delete forms and of the replaced free. The size and alignment given to delete
// are not needed, as the C library frees aligned blocks the same way. Null is legal to free and is
// not counted.
void release (void* memory) noexcept
{
    if (memory == nullptr)
        return;
    ++thread_frees;
#if ORVN_COUNT_C_ALLOCATIONS
    __libc_free (memory);
#else
    std::free (memory);
#endif
}

constexpr std::size_t default_alignment = alignof (std::max_align_t);
} // namespace

namespace orvn_test
{
Allocation_counter::Allocation_counter() : allocations_at_start (thread_allocations), frees_at_start (thread_frees) {}
std::size_t Allocation_counter::allocations() const
{
    // Reads the counts of the thread that asks, so the counter must be read on the thread that
    // made it. With 120 at the start and 123 now it gives 3.
    return thread_allocations - allocations_at_start;
}
std::size_t Allocation_counter::frees() const
{
    return thread_frees - frees_at_start;
}
std::size_t total_bytes_allocated()
{
    return bytes_allocated.load();
}
} // namespace orvn_test

// Every form, so that no allocation reaches a library's own operator new and is then freed here.
void* operator new (std::size_t size)
{
    return allocate_or_throw (size, default_alignment);
}
void* operator new[] (std::size_t size)
{
    return allocate_or_throw (size, default_alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocate_or_throw (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocate_or_throw (size, static_cast<std::size_t> (alignment));
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, default_alignment);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size, default_alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (alignment));
}
void operator delete (void* memory) noexcept
{
    release (memory);
}
void operator delete[] (void* memory) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept
{
    release (memory);
}
void operator delete (void* memory, const std::nothrow_t&) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, const std::nothrow_t&) noexcept
{
    release (memory);
}
void operator delete (void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (memory);
}
void operator delete[] (void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (memory);
}

// The C functions too: JUCE's buffers and heap blocks allocate through malloc.
#if ORVN_COUNT_C_ALLOCATIONS
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        count_allocation (size);
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        count_allocation (count * size);
        return __libc_calloc (count, size);
    }
    void* realloc (void* memory, std::size_t size) noexcept
    {
        // A resize counts as one allocation of the whole new size, even when the block shrinks or
        // stays in place, and the old block is not counted as a free. Size zero on an existing
        // block counts as a free.
        if (size > 0)
            count_allocation (size);
        else if (memory != nullptr)
            ++thread_frees;
        return __libc_realloc (memory, size);
    }
    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        count_allocation (size);
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        count_allocation (size);
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        // The alignment must be a power of two no smaller than a pointer: 24 & 23 leaves 16 and is
        // refused, 32 & 31 leaves 0 and passes. A refused call is not counted and leaves *result
        // alone.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        count_allocation (size);
        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }
    void free (void* memory) noexcept
    {
        release (memory);
    }
}
#endif
