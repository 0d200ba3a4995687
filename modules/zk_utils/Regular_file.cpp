/*
 * Asks POSIX directly about files, so that a regular file can be told from a folder, FIFO or
 * device. is_regular_file and stamp_of look at a path without opening it. read_regular_file opens
 * first and checks the descriptor, so the file it tests is the one it reads, even when the path is
 * renamed in between.
 */
#include "Regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk
{
bool is_regular_file (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

std::optional<File_stamp> stamp_of (const juce::File& file)
{
    struct stat status
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return std::nullopt;
    // Joins both parts of a time into one integer: 2 s and 5 ns give 2,000,000,005.
    const auto nanoseconds = [] (const timespec& t)
    { return static_cast<std::int64_t> (t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t> (t.tv_nsec); };
    return File_stamp{static_cast<std::uint64_t> (status.st_dev),
                      static_cast<std::uint64_t> (status.st_ino),
                      static_cast<std::int64_t> (status.st_size),
                      nanoseconds (status.st_mtim),
                      nanoseconds (status.st_ctim)};
}

Read_file_result read_regular_file (const juce::File& file, std::size_t max_bytes)
{
    const auto path = file.getFullPathName().toStdString();
    const auto fail = [&path] (const std::string& why) {
        return Read_file_result{{}, "cannot read " + path + " (" + why + ")"};
    };

    // Non-blocking, so that a FIFO opens at once and is refused below.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail (std::strerror (errno));
    struct stat status
    {
    };
    if (::fstat (fd, &status) != 0 || !S_ISREG (status.st_mode))
    {
        ::close (fd);
        return fail ("not a regular file");
    }
    if (static_cast<std::size_t> (status.st_size) > max_bytes)
    {
        ::close (fd);
        return fail ("larger than " + std::to_string (max_bytes) + " bytes");
    }

    Read_file_result result;
    // Sized once from fstat: a file that grows meanwhile is read only up to its earlier size, so
    // max_bytes still bounds the memory.
    result.bytes.resize (static_cast<std::size_t> (status.st_size));
    std::size_t done = 0;
    while (done < result.bytes.size())
    {
        // May give fewer bytes than asked, so each round goes on at done; a signal that interrupts
        // it only repeats the round.
        const auto n = ::read (fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // Kept first, since close may change errno.
            const int error = errno;
            ::close (fd);
            return fail (std::strerror (error));
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t> (n);
    }
    ::close (fd);
    // A file that shrank while it was read is taken as far as it went.
    result.bytes.resize (done);
    return result;
}
} // namespace zk
