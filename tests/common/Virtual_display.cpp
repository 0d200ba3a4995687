#include "Virtual_display.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvn_test
{
Virtual_display::Virtual_display()
{
    const char* display = std::getenv ("DISPLAY");
    if (display != nullptr && *display != '\0')
        return;

    int pipe_fds[2];
    if (pipe (pipe_fds) != 0)
        throw std::runtime_error ("cannot make a pipe for Xvfb");
    const auto fd = std::to_string (pipe_fds[1]);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error ("cannot start Xvfb");
    if (child == 0)
    {
        // The server goes with the test program, however that ends.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const int null = open ("/dev/null", O_RDWR);
        dup2 (null, 0);
        dup2 (null, 1);
        dup2 (null, 2);
        close (pipe_fds[0]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
        _exit (127);
    }
    close (pipe_fds[1]);
    server = child;

    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (read (pipe_fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (pipe_fds[0]);
    if (number.empty())
        throw std::runtime_error ("Xvfb did not start");
    setenv ("DISPLAY", (":" + number).c_str(), 1);
}

Virtual_display::~Virtual_display()
{
    if (server <= 0)
        return;
    kill (server, SIGTERM);
    int status = 0;
    waitpid (server, &status, 0);
}
} // namespace orvn_test
