#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "DSP/Processor/Relauncher.h"

namespace
{
// The descriptors a process has open, by number, whatever they lead to.
juce::StringArray open_descriptors (int pid)
{
    juce::StringArray names;
    if (auto* folder = ::opendir (("/proc/" + std::to_string (pid) + "/fd").c_str()))
    {
        while (const auto* entry = ::readdir (folder))
            if (entry->d_name[0] != '.')
                names.add (entry->d_name);
        ::closedir (folder);
    }
    names.sort (true);
    return names;
}

// The scheduler's state letter of a process ('R', 'S', 'D', ...), or 0 when it can't be read.
char process_state (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto after_name = stat.lastIndexOfChar (')');
    return after_name >= 0 && after_name + 2 < stat.length() ? static_cast<char> (stat[after_name + 2]) : 0;
}

TEST (Unit, a_relaunched_instance_inherits_only_standard_input_output_and_error)
{
    // Descriptors as the program opens them, none of them close-on-exec.
    int pipe_ends[2];
    ASSERT_EQ (::pipe (pipe_ends), 0);
    const auto file = ::open ("/proc/self/exe", O_RDONLY);
    ASSERT_GE (file, 0);

    juce::TemporaryFile pid_file;
    Exec_relauncher relauncher ("/bin/sh");
    ASSERT_TRUE (
        relauncher.relaunch ({"-c",
                              "echo $$ > '" + pid_file.getFile().getFullPathName().toStdString() + "'.part && mv '" +
                                  pid_file.getFile().getFullPathName().toStdString() + "'.part '" +
                                  pid_file.getFile().getFullPathName().toStdString() + "' && exec sleep 60"}));
    while (!pid_file.getFile().existsAsFile())
        juce::Thread::sleep (5);
    const auto child = pid_file.getFile().loadFileAsString().trim().getIntValue();
    ASSERT_GT (child, 0);
    // The shell has executed sleep once its command line says so, and sleep has loaded itself
    // (the loader holds a descriptor of its own for a moment) once it waits in its sleep.
    while (!juce::File ("/proc/" + juce::String (child) + "/cmdline").loadFileAsString().startsWith ("sleep") ||
           process_state (child) != 'S')
        juce::Thread::sleep (5);
    EXPECT_EQ (open_descriptors (child), juce::StringArray ({"0", "1", "2"}));

    ::kill (child, SIGKILL);
    ::close (pipe_ends[0]);
    ::close (pipe_ends[1]);
    ::close (file);
}
} // namespace
