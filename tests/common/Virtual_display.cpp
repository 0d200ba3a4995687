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

#include <X11/Xlib.h>

namespace orvn_test
{
// Starts Xvfb on display :number; its number once it accepts connections, or "" when the
// number is taken or the server could not start.
std::string Virtual_display::start_server (int number)
{
    int pipe_fds[2];
    if (pipe (pipe_fds) != 0)
        return {};
    const auto fd = std::to_string (pipe_fds[1]);
    std::string name = ":";
    name += std::to_string (number); // appended: g++ 12 warns on an overlapping copy otherwise
    // A test that needs another screen names it, as "1024x600x24".
    const char* asked = std::getenv ("ORVN_TEST_SCREEN");
    const std::string screen = asked != nullptr && *asked != '\0' ? asked : "1600x1000x24";
    const pid_t child = fork();
    if (child < 0)
    {
        close (pipe_fds[0]);
        close (pipe_fds[1]);
        return {};
    }
    if (child == 0)
    {
        // The server goes with the test program, however that ends.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const int null = open ("/dev/null", O_RDWR);
        dup2 (null, 0);
        dup2 (null, 1);
        dup2 (null, 2);
        close (pipe_fds[0]);
        // Without GLX: nothing here draws with OpenGL, and loading the software renderer
        // (Mesa over LLVM) was half of the server's start, which every case of a test
        // program that opens windows pays.
        execlp ("Xvfb",
                "Xvfb",
                name.c_str(),
                "-displayfd",
                fd.c_str(),
                "-screen",
                "0",
                screen.c_str(),
                "-nolisten",
                "tcp",
                "-extension",
                "GLX",
                nullptr);
        _exit (127);
    }
    close (pipe_fds[1]);

    // Xvfb writes its display number once it accepts connections; a taken number ends it.
    std::string written;
    char c = 0;
    while (read (pipe_fds[0], &c, 1) == 1 && c != '\n')
        written += c;
    close (pipe_fds[0]);
    if (written.empty())
    {
        int status = 0;
        waitpid (child, &status, 0);
        return {};
    }
    server = child;
    return written;
}

// JUCE looks the window-state atom up without creating it, and asks whether a window is
// minimised (at every isShowing()) with the atom it found: on a server where no window
// manager ever named WM_STATE, each of those questions was an X error (BadAtom on
// GetProperty, "X error 5 (request 20)") and a wasted round trip.
void Virtual_display::name_window_manager_atom()
{
    atoms_client = XOpenDisplay (nullptr);
    if (atoms_client == nullptr)
        throw std::runtime_error ("the virtual display does not take connections");
    XInternAtom (atoms_client, "WM_STATE", False);
    XSync (atoms_client, False);
}

Virtual_display::Virtual_display()
{
    // Always a server of its own, whatever DISPLAY says: on a desktop the tests would
    // otherwise open windows on the user's screen, move the pointer and send keys to
    // whatever window has the focus.
    // Numbers well above :0, where programs that find no DISPLAY look for one, so no other
    // test ever reaches this private server; taken numbers are skipped.
    const int first = 100 + static_cast<int> (getpid() % 800);
    std::string number;
    for (int candidate = first; candidate < first + 50 && number.empty(); ++candidate)
        number = start_server (candidate);
    if (number.empty())
        throw std::runtime_error ("Xvfb did not start");
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    name_window_manager_atom();
}

Virtual_display::~Virtual_display()
{
    if (atoms_client != nullptr)
        XCloseDisplay (atoms_client);
    if (server <= 0)
        return;
    kill (server, SIGTERM);
    int status = 0;
    waitpid (server, &status, 0);
}
} // namespace orvn_test
