#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

namespace zk
{
// True when the path names a regular file (after symbolic links). Opening a FIFO or a
// device that a file names blocks or never ends, so readers of outside files ask first.
bool is_regular_file (const juce::File& file);

struct Read_file_result
{
    std::string bytes;
    // Empty when the whole file was read.
    std::string failure;
};

// Reads a whole regular file of at most max_bytes. Anything else (missing, a folder, a
// FIFO, a device, too large, an I/O error) gives the reason and no bytes; opening never
// blocks on a FIFO.
Read_file_result read_regular_file (const juce::File& file, std::size_t max_bytes);

// What tells one version of a file from another: its identity, size and times (to the
// nanosecond). A file replaced by a rename has another inode; one written in place has
// another size or time.
struct File_stamp
{
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0, changed_ns = 0;
    bool operator== (const File_stamp&) const = default;
};

// None when the path names nothing.
std::optional<File_stamp> stamp_of (const juce::File& file);
} // namespace zk
