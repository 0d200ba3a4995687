#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace diagnostics
{
// What a minidump of ours says, read from the published layout with every offset and
// size checked against the data: enough to tell a complete record from a broken one.
struct Minidump
{
    struct Thread
    {
        std::uint32_t id = 0;
        std::uint64_t stack_start = 0;
        std::uint32_t stack_size = 0;
        std::uint64_t instruction_pointer = 0;
        std::uint64_t stack_pointer = 0;
    };
    struct Module
    {
        std::uint64_t base = 0;
        std::uint32_t size = 0;
        std::string name;
        std::vector<std::uint8_t> build_id;
    };

    std::vector<std::uint32_t> stream_types;
    std::uint32_t exception_thread = 0;
    std::uint32_t exception_code = 0;
    std::uint64_t exception_address = 0;
    std::uint16_t architecture = 0;
    std::uint32_t platform = 0;
    std::vector<Thread> threads;
    std::vector<Module> modules;
    std::size_t memory_ranges = 0;
    std::string linux_maps;
};

// Nothing when the data is not a complete minidump with system info, exception, thread
// list and module list.
std::optional<Minidump> read_minidump (const std::uint8_t* data, std::size_t size);
} // namespace diagnostics
