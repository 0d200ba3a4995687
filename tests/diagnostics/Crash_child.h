#pragma once

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// Under the address or thread sanitizer the sanitizer takes the fault signals before the
// crash handler does, so a crashing child proves nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVN_SKIP_CRASHING_CHILDREN() GTEST_SKIP() << "a sanitizer handles the fault signals first"
#else
#define ORVN_SKIP_CRASHING_CHILDREN() (void)0
#endif

namespace orvn_test
{
// Runs the crash test program with a temporary home in the environment and waits for it.
// Traced, the test process is its debugger and passes every signal on.
struct Child_result
{
    bool signalled = false;
    int signal = 0;
    int exit_code = -1;
    std::string error_output;
};

// extra_environment replaces the variables of the same names; program is the crash test
// program or a copy of it.
inline Child_result run_crash_child (const std::string& mode,
                                     const juce::File& home,
                                     const std::vector<std::string>& extra_environment = {},
                                     const std::string& dsn = {},
                                     bool traced = false,
                                     const std::string& program = CRASH_CHILD)
{
    const auto replaced = [&] (const char* entry)
    {
        for (const auto& extra : extra_environment)
            if (std::strncmp (entry, extra.c_str(), extra.find ('=') + 1) == 0)
                return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp (*entry, "HOME=", 5) != 0 && std::strncmp (*entry, "XDG_CONFIG_HOME=", 16) != 0 &&
            std::strncmp (*entry, "SENTRY_", 7) != 0 && !replaced (*entry))
            environment.emplace_back (*entry);
    environment.push_back ("HOME=" + home.getFullPathName().toStdString());
    environment.push_back ("XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString());
    environment.insert (environment.end(), extra_environment.begin(), extra_environment.end());

    std::vector<std::string> arguments{program, mode};
    if (!dsn.empty())
        arguments.push_back (dsn);
    std::vector<char*> argv, envp;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    // Its standard error goes to a file: a pipe could fill while the child is stopped.
    const juce::TemporaryFile errors;
    const auto errors_path = errors.getFile().getFullPathName().toStdString();
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (traced)
            ::ptrace (PTRACE_TRACEME, 0, nullptr, nullptr);
        const int quiet = ::open ("/dev/null", O_WRONLY);
        ::dup2 (quiet, 1);
        const int error_file = ::open (errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (error_file, 2);
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    Child_result result;
    for (;;)
    {
        int status = 0;
        if (::waitpid (child, &status, 0) != child)
            return result;
        if (WIFSTOPPED (status))
        {
            const int signal = WSTOPSIG (status) == SIGTRAP ? 0 : WSTOPSIG (status);
            ::ptrace (PTRACE_CONT, child, nullptr, reinterpret_cast<void*> (static_cast<long> (signal)));
            continue;
        }
        result.signalled = WIFSIGNALED (status);
        result.signal = result.signalled ? WTERMSIG (status) : 0;
        result.exit_code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.error_output = errors.getFile().loadFileAsString().toStdString();
        return result;
    }
}

inline juce::File crash_folder_of (const juce::File& home)
{
    return home.getChildFile (".config/ORVN/Crashes");
}
inline juce::File log_folder_of (const juce::File& home)
{
    return home.getChildFile (".config/ORVN/Logs");
}

// A temporary home folder, removed afterwards; with a user name, it is
// "<temporary folder>/home/<user>", as a user's home would be.
class Temporary_home
{
public:
    explicit Temporary_home (const juce::String& user = {})
        : home (user.isEmpty() ? folder.getFile() : folder.getFile().getChildFile ("home").getChildFile (user))
    {
        home.createDirectory();
    }
    ~Temporary_home() { folder.getFile().deleteRecursively(); }
    juce::File get() const { return home; }

private:
    juce::TemporaryFile folder;
    juce::File home;
};
} // namespace orvn_test
