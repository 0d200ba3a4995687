/*
 * Starts another instance of a program from a stored path with posix_spawn, and separately ends
 * this one by stopping the JUCE message loop, so a caller can keep running when the start fails.
 */
#include "Relauncher.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <spawn.h>

#include <juce_events/juce_events.h>

extern char** environ;

Exec_relauncher::Exec_relauncher()
    : program (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString())
{
}

bool Exec_relauncher::relaunch (const std::vector<std::string>& arguments)
{
    std::vector<std::string> storage;
    storage.reserve (arguments.size() + 1);
    storage.push_back (program);
    storage.insert (storage.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of storage, which must stay unchanged until posix_spawn
    // returns. Arguments x and y give program, x, y and the closing null.
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    // A new session, so the child outlives this process and its terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    pid_t child = 0;
    // The error number is the return value, not errno, so strerror takes it directly.
    const int error = posix_spawn (&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (error != 0)
    {
        std::clog << "Could not start " << program << ": " << std::strerror (error) << std::endl;
        return false;
    }
    return true;
}

void Exec_relauncher::quit()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}
