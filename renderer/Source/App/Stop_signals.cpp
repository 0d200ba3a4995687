// Program shell. Shutdown: the signals that quit the program as its quit command does.

#include "Stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr std::array<int, 3> stop_signals{SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, stop_signals.size()> previous{};
// A signal handler is given no instance, so the pipe's write end lives at file scope. volatile
// sig_atomic_t is the type a handler may share with the code it interrupts.
volatile sig_atomic_t write_end = -1;

void wake_message_thread (int)
{
    // write may change errno, and the handler can interrupt code that is about to look at its own
    // errno.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: nothing is lost by dropping this one.
    [[maybe_unused]] const auto written = ::write (write_end, &byte, 1);
    errno = saved;
}
} // namespace

Stop_signals::Stop_signals (std::function<void()> request_quit_) : request_quit (std::move (request_quit_))
{
    // Non-blocking at both ends: the handler must not stall on a full pipe, and the read loop must
    // end once the pipe is empty. Without a pipe no handler is installed, and the destructor
    // leaves early on the -1.
    if (::pipe2 (pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipe_fds[0] = pipe_fds[1] = -1;
        return;
    }
    write_end = pipe_fds[1];
    juce::LinuxEventLoop::registerFdCallback (pipe_fds[0],
                                              [this] (int fd)
                                              {
                                                  char bytes[16];
                                                  // Signals that pile up before this runs are drained
                                                  // together and make one quit request.
                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  if (request_quit)
                                                      request_quit();
                                              });
    struct sigaction action = {};
    action.sa_handler = wake_message_thread;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < stop_signals.size(); ++i)
        ::sigaction (stop_signals[i], &action, &previous[i]);
}

Stop_signals::~Stop_signals()
{
    if (pipe_fds[0] < 0)
        return;
    // The old handlers return before the pipe closes, so a late signal does not write to a closed
    // descriptor.
    for (std::size_t i = 0; i < stop_signals.size(); ++i)
        ::sigaction (stop_signals[i], &previous[i], nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (pipe_fds[0]);
    write_end = -1;
    ::close (pipe_fds[0]);
    ::close (pipe_fds[1]);
}
