#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/types.h>

#include <juce_core/juce_core.h>

namespace zk
{
// The system calls a save goes through; tests hand in ones that fail like a full disk.
struct File_system_calls
{
    std::function<int (const char* path, int flags, mode_t mode)> open;
    std::function<ssize_t (int fd, const void* data, std::size_t size)> write;
    std::function<int (int fd)> fsync;
    std::function<int (int fd)> close;
    std::function<int (const char* from, const char* to)> rename;
};

const File_system_calls& posix_file_system();

// Writes the bytes to a new file beside the target, checks every write, the file's size
// and fsync, and only then renames it over the target, so the target holds either its
// old bytes or all of the new ones. Returns an empty string on success, else the reason;
// the temporary file never stays behind. The new file is created with `mode` (less the
// umask).
std::string write_file_atomically (const juce::File& target,
                                   const void* data,
                                   std::size_t size,
                                   const File_system_calls& calls = posix_file_system(),
                                   mode_t mode = 0666);
} // namespace zk
