#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zk_utils/Atomic_file.h"

namespace orvn_test
{
// The ways a disk refuses a save, as the system calls report them.
enum class Disk_refusal
{
    full,
    one_page_free,
    read_only,
    folder_not_writable,
};

inline const char* name_of (Disk_refusal refusal)
{
    switch (refusal)
    {
    case Disk_refusal::full:
        return "full";
    case Disk_refusal::one_page_free:
        return "one_page_free";
    case Disk_refusal::read_only:
        return "read_only";
    default:
        return "folder_not_writable";
    }
}

// Real system calls, except that the disk behaves as the refusal says: works for any user,
// where permissions and a full disk cannot be staged for root.
inline zk::File_system_calls failing_file_system (Disk_refusal refusal)
{
    auto calls = zk::posix_file_system();
    auto room = std::make_shared<std::size_t> (refusal == Disk_refusal::one_page_free ? 4096 : 0);
    if (refusal == Disk_refusal::read_only || refusal == Disk_refusal::folder_not_writable)
    {
        const int error = refusal == Disk_refusal::read_only ? EROFS : EACCES;
        calls.open = [error] (const char*, int, mode_t)
        {
            errno = error;
            return -1;
        };
        return calls;
    }
    calls.write = [room] (int fd, const void* data, std::size_t size) -> ssize_t
    {
        if (*room == 0)
        {
            errno = ENOSPC;
            return -1;
        }
        const auto taken = std::min (size, *room);
        *room -= taken;
        return ::write (fd, data, taken);
    };
    return calls;
}

// Runs check in a child process that sees a fresh tmpfs of size_kib KiB mounted on folder
// (a private user and mount namespace, so any user may do it, and nothing outside sees it).
// check gets a function that remounts the tmpfs read-only or read-write, and returns an
// empty text when all went well, else what went wrong. Returns std::nullopt where the
// system allows no user namespaces.
inline std::optional<std::string> run_in_small_tmpfs (
    const std::string& folder, int size_kib, const std::function<std::string (std::function<bool (bool)>)>& check)
{
    int pipe_ends[2];
    if (::pipe (pipe_ends) != 0)
        return std::string ("pipe failed");
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (pipe_ends[0]);
        const auto write_text = [] (const char* path, const std::string& text)
        {
            const int fd = ::open (path, O_WRONLY);
            const bool ok = fd >= 0 && ::write (fd, text.data(), text.size()) == static_cast<ssize_t> (text.size());
            if (fd >= 0)
                ::close (fd);
            return ok;
        };
        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit (77);
        write_text ("/proc/self/setgroups", "deny");
        if (!write_text ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1\n") ||
            !write_text ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1\n"))
            ::_exit (77);
        const auto options = "size=" + std::to_string (size_kib) + "k";
        if (::mount ("orvn-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit (77);
        const auto remount = [&folder] (bool read_only)
        { return ::mount (nullptr, folder.c_str(), nullptr, MS_REMOUNT | (read_only ? MS_RDONLY : 0), nullptr) == 0; };
        const auto problem = check (remount);
        [[maybe_unused]] const auto sent = ::write (pipe_ends[1], problem.data(), problem.size());
        ::_exit (problem.empty() ? 0 : 1);
    }
    ::close (pipe_ends[1]);
    std::string problem;
    char buffer[512];
    for (ssize_t n; (n = ::read (pipe_ends[0], buffer, sizeof (buffer))) > 0;)
        problem.append (buffer, static_cast<std::size_t> (n));
    ::close (pipe_ends[0]);
    int status = 0;
    ::waitpid (child, &status, 0);
    if (WIFEXITED (status) && WEXITSTATUS (status) == 77)
        return std::nullopt;
    if (!WIFEXITED (status))
        return "the child died with signal " + std::to_string (WTERMSIG (status));
    return problem;
}
} // namespace orvn_test
