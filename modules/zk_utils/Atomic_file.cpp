/*
 * Replaces a file by writing a temporary one, syncing it and renaming it over the target. Every
 * failure after the temporary file exists goes through give_up(), which removes it and words the
 * reason. Calls on the temporary file go through the table handed in, except fstat and unlink,
 * which go straight to the system, so a substitute open must still return a real descriptor.
 */
#include "Atomic_file.h"

#include "Temporary_names.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace zk
{
namespace
{
    std::string reason (const juce::File& file, const char* step, int error)
    {
        return "cannot save " + file.getFullPathName().toStdString() + " (" + step + ": " + std::strerror (error) + ")";
    }
} // namespace

const File_system_calls& posix_file_system()
{
    static const File_system_calls calls{
        [] (const char* path, int flags, mode_t mode) { return ::open (path, flags, mode); },
        [] (int fd, const void* data, std::size_t size) { return ::write (fd, data, size); },
        [] (int fd) { return ::fsync (fd); },
        [] (int fd) { return ::close (fd); },
        [] (const char* from, const char* to) { return ::rename (from, to); },
    };
    return calls;
}

std::string write_file_atomically (
    const juce::File& target, const void* data, std::size_t size, const File_system_calls& calls, mode_t mode)
{
    // Caught early, since the rename would refuse a folder only after all the bytes were written.
    if (target.isDirectory())
        return reason (target, "target", EISDIR);

    const auto temporary = temporary_beside (target);
    const auto temporary_path = temporary.getFullPathName().toStdString();
    // O_EXCL fails if the name is taken, so give_up() can only remove a file created here.
    const int fd = calls.open (temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return reason (target, "create", errno);

    // The error comes in as a value because close and unlink may change errno.
    const auto give_up = [&] (const char* step, int error, bool still_open)
    {
        if (still_open)
            calls.close (fd);
        ::unlink (temporary_path.c_str());
        return reason (target, step, error);
    };

    const auto* bytes = static_cast<const char*> (data);
    std::size_t written = 0;
    // A write may take only part: of 10 bytes, a result of 4 leaves 6 to send from offset 4. A
    // size of 0 skips the loop and saves an empty file.
    while (written < size)
    {
        const auto result = calls.write (fd, bytes + written, size - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return give_up ("write", errno, true);
        // No progress and no error: the disk took nothing more.
        if (result == 0)
            return give_up ("write", ENOSPC, true);
        written += static_cast<std::size_t> (result);
    }
    // Must come before the rename, or a crash could leave the target's name on incomplete data.
    if (calls.fsync (fd) != 0)
        return give_up ("fsync", errno, true);

    struct stat status
    {
    };
    if (::fstat (fd, &status) != 0)
        return give_up ("stat", errno, true);
    if (static_cast<std::size_t> (status.st_size) != size)
        return give_up ("size check", EIO, true);
    // Not closed again on failure: Linux has already freed the descriptor, and another thread may
    // have been given its number.
    if (calls.close (fd) != 0)
        return give_up ("close", errno, false);

    const auto target_path = target.getFullPathName().toStdString();
    if (calls.rename (temporary_path.c_str(), target_path.c_str()) != 0)
        return give_up ("rename", errno, false);

    // The rename itself reaches the disk with the folder's entry.
    const auto folder = target.getParentDirectory().getFullPathName().toStdString();
    // Failures from here on are ignored, as the target already holds the new bytes.
    const int folder_fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0)
    {
        ::fsync (folder_fd);
        ::close (folder_fd);
    }
    return {};
}
} // namespace zk
