/*
 * Starts and ends the programs a test needs, and looks at processes and windows from outside.
 * Child_process owns one spawned child: running() polls it and records its status once it has
 * ended, and waiting, stopping and signalling all go through that check. run_command is the
 * blocking counterpart for short helpers, on which the JACK start-up and the window capture rely.
 * Processes that are not the test's children are found through /proc instead and can only be
 * signalled, not waited for.
 */
#include "Child_process.h"

#include "Desktop_windows.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace orvn_test
{
namespace
{
    // The result points into the given strings, so they must stay alive and unchanged until the
    // spawn call has returned. The closing null marks the end of the list, as the exec family
    // expects.
    std::vector<char*> pointers (std::vector<std::string>& strings)
    {
        std::vector<char*> result;
        for (auto& text : strings)
            result.push_back (text.data());
        result.push_back (nullptr);
        return result;
    }

    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    std::optional<int> decode (int raw)
    {
        if (WIFEXITED (raw))
            return WEXITSTATUS (raw);
        if (WIFSIGNALED (raw))
            return 128 + WTERMSIG (raw);
        return std::nullopt;
    }
} // namespace

Child_process::Child_process (const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment_changes,
                              const std::string& output_file)
{
    // Keyed by name with the whole "NAME=value" text as the value, so a change replaces the
    // inherited entry instead of adding a second one of the same name.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        variables[text.substr (0, text.find ('='))] = text;
    }
    for (const auto& change : environment_changes)
    {
        const auto name = change.substr (0, change.find ('='));
        // A change without "=" removes the variable; "NAME=" keeps it with an empty value.
        if (change.find ('=') == std::string::npos)
            variables.erase (name);
        else
            variables[name] = change;
    }
    std::vector<std::string> environment;
    for (const auto& [name, text] : variables)
        environment.push_back (text);
    auto argument_copy = arguments;
    auto argv = pointers (argument_copy);
    auto envp = pointers (environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The actions run in this order in the child: output must be open as descriptor 1 before it is
    // duplicated to 2. Both then share one open file, and O_APPEND keeps what an earlier program
    // wrote to it.
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    // The id is unspecified after a failed spawn, so it is set back to -1, which started() and
    // running() take as no process.
    if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy (&actions);
}

Child_process::~Child_process()
{
    stop();
}

bool Child_process::running()
{
    // Once the status is known the child has been reaped and its id may belong to another process,
    // so it is not asked about again.
    if (pid <= 0 || status.has_value())
        return false;
    int raw = 0;
    if (waitpid (pid, &raw, WNOHANG) == pid)
    {
        status = decode (raw);
        return false;
    }
    return true;
}

std::optional<int> Child_process::wait_for_exit (std::chrono::milliseconds limit)
{
    // The status is filled in by running() inside the poll; it is still empty when the limit
    // passes first.
    eventually ([this] { return !running(); }, limit);
    return status;
}

void Child_process::stop (std::chrono::milliseconds grace)
{
    if (!running())
        return;
    kill (pid, SIGTERM);
    if (wait_for_exit (grace))
        return;
    // SIGKILL cannot be caught or ignored, so the wait below can block without a limit of its own.
    kill (pid, SIGKILL);
    int raw = 0;
    waitpid (pid, &raw, 0);
    status = decode (raw);
}

void Child_process::send_signal (int signal_number)
{
    // A child that has ended but is not yet reaped keeps its id, so after this check the signal
    // cannot reach a stranger.
    if (running())
        kill (pid, signal_number);
}

void Child_process::send_signal_to_main_thread (int signal_number)
{
    // On Linux the main thread's id equals the process id, hence pid twice.
    if (running())
        ::syscall (SYS_tgkill, pid, pid, signal_number);
}

std::string run_command (const std::vector<std::string>& arguments, int* status)
{
    int pipe_fds[2];
    if (pipe (pipe_fds) != 0)
        return {};
    // A helper that hangs (an X tool waiting on a busy server) ends after five minutes instead of
    // holding the test for good.
    std::vector<std::string> argument_copy{"timeout", "--kill-after=5", "300"};
    argument_copy.insert (argument_copy.end(), arguments.begin(), arguments.end());
    auto argv = pointers (argument_copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose (&actions, pipe_fds[0]);
    pid_t child = -1;
    const auto spawned = posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    // The parent's copy of the write end has to go before reading: while it is open, read would
    // never report the end of the output.
    close (pipe_fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = read (pipe_fds[0], buffer, sizeof (buffer))) > 0;)
        output.append (buffer, static_cast<std::size_t> (got));
    close (pipe_fds[0]);
    int raw = 0;
    // Waited for only after the pipe is drained, since a child with more output than the pipe
    // holds would block on writing and never exit.
    if (spawned == 0)
        waitpid (child, &raw, 0);
    // -1 stands for a command that could not be spawned.
    if (status != nullptr)
        *status = spawned == 0 ? decode (raw).value_or (-1) : -1;
    return output;
}

std::unique_ptr<Child_process>
start_dummy_jack (const std::string& server, int inputs, int outputs, const std::string& log_file)
{
    auto jackd = std::make_unique<Child_process> (std::vector<std::string>{"jackd",
                                                                           "-n",
                                                                           server,
                                                                           "--no-realtime",
                                                                           "-t",
                                                                           "5000",
                                                                           "-d",
                                                                           "dummy",
                                                                           "-r",
                                                                           "48000",
                                                                           "-p",
                                                                           "256",
                                                                           "-C",
                                                                           std::to_string (inputs),
                                                                           "-P",
                                                                           std::to_string (outputs)},
                                                  std::vector<std::string>{"JACK_NO_AUDIO_RESERVATION=1"},
                                                  log_file);
    int status = -1;
    run_command ({"jack_wait", "-s", server, "-w", "-t", "10"}, &status);
    // The server answers before its last port is there.
    const auto last_port = "system:playback_" + std::to_string (outputs);
    // JACK numbers the ports from 1, so the last one carries the count itself: 2 outputs end at
    // system:playback_2. Returning null destroys jackd, whose destructor stops the server.
    if (status != 0 || !eventually (
                           [&] {
                               return run_command ({"jack_lsp", "-s", server, last_port}).starts_with (last_port);
                           },
                           std::chrono::seconds (10)))
        return nullptr;
    return jackd;
}

std::vector<std::string> folder_entries (const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (auto* dir = opendir (folder.c_str()))
    {
        while (const auto* entry = readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);
        closedir (dir);
    }
    return names;
}

std::vector<pid_t> instances_of (const std::string& program, const std::string& home)
{
    std::error_code error;
    // /proc gives resolved paths, so the program's own is resolved too. With the error code
    // nothing is thrown for a missing file; the path is then empty and matches no process.
    const auto path = std::filesystem::canonical (program, error).string();
    const auto marker = "HOME=" + home;
    std::vector<pid_t> found;
    for (const auto& name : folder_entries ("/proc"))
    {
        if (name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        char target[4096];
        const auto length = readlink (("/proc/" + name + "/exe").c_str(), target, sizeof (target) - 1);
        // The link cannot be read when the process has just ended or belongs to another user; such
        // a one is skipped. readlink adds no terminating null, so the length bounds the text.
        if (length <= 0 || std::string (target, static_cast<std::size_t> (length)) != path)
            continue;
        std::ifstream in ("/proc/" + name + "/environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
        // Entries end in a null byte. Matching it on both sides, or at the very start, compares
        // whole entries: HOME=/tmp/a matches neither HOME=/tmp/ab nor OLDHOME=/tmp/a.
        if (environment.find (marker + '\0') == 0 || environment.find ('\0' + marker + '\0') != std::string::npos)
            found.push_back (std::stoi (name));
    }
    std::sort (found.begin(), found.end());
    return found;
}

void stop_instances_of (const std::string& program, const std::string& home, std::chrono::milliseconds grace)
{
    for (const auto pid : instances_of (program, home))
        kill (pid, SIGTERM);
    // The list is taken anew at each poll and again before SIGKILL, so processes that ended
    // meanwhile are not signalled and ones that started meanwhile are included.
    if (!eventually ([&] { return instances_of (program, home).empty(); }, grace))
        for (const auto pid : instances_of (program, home))
            kill (pid, SIGKILL);
}

bool save_window_image (const std::string& window_id, const std::string& png_file)
{
    const auto place = window_geometry (window_id);
    // An empty size is taken as a window that is gone, and import is not run.
    if (place.width <= 0 || place.height <= 0)
        return false;
    // A window of 800 by 600 at 10, 20 gives "800x600+10+20".
    const auto crop = std::to_string (place.width) + "x" + std::to_string (place.height) + "+" +
                      std::to_string (place.x) + "+" + std::to_string (place.y);
    int status = -1;
    run_command ({"import", "-window", "root", "-crop", crop, "+repage", png_file}, &status);
    return status == 0;
}
} // namespace orvn_test
