#pragma once

#include <cstddef>
#include <cstdint>

#include "Personal_data_filter.h"

#include <ucontext.h>

namespace diagnostics
{
// What the signal handler knows about one crash.
struct Crash_facts
{
    int signal = 0;
    int code = 0;
    std::uint64_t address = 0;
    int thread_id = 0;
    const ucontext_t* context = nullptr;
};

// Writes a minimal x86-64 minidump of the crashing thread: system info, exception,
// thread list, the thread's stack in the memory list, the mapped files as modules with
// their ELF build ids, and the process's maps, with the user's home folder and names taken
// out of the paths (see Personal_data_filter). Everything that needs the C library is
// done by the constructor; write() only uses system calls and its own buffers, so it may
// run inside a signal handler.
class Minidump_writer
{
public:
    explicit Minidump_writer (Personal_data_filter personal = Personal_data_filter::of_this_user());

    bool write (const char* path, const Crash_facts& facts) noexcept;

    static constexpr std::size_t maps_capacity = 512 * 1024;
    static constexpr std::size_t module_capacity = 512;
    static constexpr std::size_t stack_limit = 128 * 1024;

private:
    struct Module
    {
        std::uint64_t base = 0;
        std::uint64_t end = 0;
        const char* path = nullptr;
        std::size_t path_length = 0;
        std::uint32_t name_rva = 0;
        std::uint32_t cv_rva = 0;
        std::uint32_t cv_size = 0;
    };

    struct Output;

    std::size_t read_maps() noexcept;
    void find_modules (std::size_t maps_length) noexcept;

    // Where the argument and environment strings begin at the top of the main thread's
    // stack: a dump leaves them out, as they may hold credentials and the program's path
    // names the folder it was built or installed in.
    std::uint64_t environment_start = 0;
    Personal_data_filter personal;
    std::uint32_t processor_count = 1;
    std::uint32_t os_major = 0, os_minor = 0, os_build = 0;
    std::uint32_t cpu_vendor[3] = {};
    std::uint32_t cpu_version = 0, cpu_features = 0;

    char maps[maps_capacity];
    Module modules[module_capacity];
    std::size_t module_count = 0;
};
} // namespace diagnostics
