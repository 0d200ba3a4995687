// Program shell. Shutdown: the signals that quit the program as its quit command does.
#pragma once

#include <functional>

// SIGINT, SIGTERM and SIGHUP ask the program to quit the way its quit command does: a
// terminal's Ctrl+C, a `kill`, a service manager and a desktop log-out all keep the session
// the user set up. The handler only wakes the message thread, which then calls `request_quit`.
// One instance at a time; the signals' previous handling comes back when it goes.
class Stop_signals
{
public:
    explicit Stop_signals (std::function<void()> request_quit);
    ~Stop_signals();

    Stop_signals (const Stop_signals&) = delete;
    Stop_signals& operator= (const Stop_signals&) = delete;

private:
    std::function<void()> request_quit;
    int pipe_fds[2] = {-1, -1};
};
