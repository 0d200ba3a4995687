#include "Virtual_display.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace orvn_test
{
namespace
{
    std::string screen_size()
    {
        // A test that needs another screen names it, as "1024x600x24".
        const char* asked = std::getenv ("ORVN_TEST_SCREEN");
        return asked != nullptr && *asked != '\0' ? asked : "1600x1000x24";
    }

    struct Started_server
    {
        pid_t pid = -1;
        std::string number; // "" when the number was taken or the server could not start
    };

    // Starts Xvfb on display :number. A private server goes with the test program, however that
    // ends; a pooled one leaves the test program's session, outlives it, and ends by itself ten
    // seconds after its last client has gone.
    Started_server launch_server (int number, const std::string& screen, bool pooled)
    {
        int pipe_fds[2];
        // Close-on-exec: a child that another thread starts meanwhile must not hold it open.
        if (pipe2 (pipe_fds, O_CLOEXEC) != 0)
            return {};
        std::string name = ":";
        name += std::to_string (number); // appended: g++ 12 warns on an overlapping copy otherwise
        // Without GLX: nothing here draws with OpenGL, and loading the software renderer (Mesa
        // over LLVM) was half of the server's start.
        std::vector<std::string> arguments{
            "Xvfb", name, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-extension", "GLX"};
        if (pooled)
            // Atoms stay from case to case, and no screen saver blanks a server used for minutes.
            arguments.insert (arguments.end(), {"-noreset", "-terminate", "10", "-s", "0"});
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        const pid_t child = fork();
        if (child < 0)
        {
            close (pipe_fds[0]);
            close (pipe_fds[1]);
            return {};
        }
        if (child == 0)
        {
            if (pooled)
            {
                setsid();
                if (chdir ("/") != 0)
                    _exit (127);
            }
            else
            {
                prctl (PR_SET_PDEATHSIG, SIGTERM);
            }
            const int null = open ("/dev/null", O_RDWR);
            dup2 (null, 0);
            dup2 (null, 1);
            dup2 (null, 2);
            // The server writes its number on descriptor 3 and keeps none of the test program's
            // others: a pooled one would hold its sockets and files long after it.
            if (pipe_fds[1] == 3)
                fcntl (3, F_SETFD, 0);
            else
                dup2 (pipe_fds[1], 3);
            if (close_range (4, ~0U, 0) != 0)
                for (int fd = 4; fd < 1024; ++fd)
                    close (fd);
            execvp ("Xvfb", argv.data());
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
        return {child, written};
    }

    // Numbers well above :0, where programs that find no DISPLAY look for one, so no other test
    // ever reaches these servers; taken numbers are skipped.
    Started_server start_at_a_free_number (const std::string& screen, bool pooled)
    {
        const int first = 100 + static_cast<int> (getpid() % 800);
        for (int candidate = first; candidate < first + 50; ++candidate)
            if (auto started = launch_server (candidate, screen, pooled); !started.number.empty())
                return started;
        return {};
    }

    // Whether pid is still the Xvfb a pool slot started on :number, and this user's: a number
    // and a pid outlive their server, and are then another's.
    bool is_pooled_server (long pid, int number)
    {
        if (pid <= 0 || number <= 0)
            return false;
        const auto process = "/proc/" + std::to_string (pid);
        struct stat owner
        {
        };
        if (stat (process.c_str(), &owner) != 0 || owner.st_uid != getuid())
            return false;
        std::ifstream file (process + "/cmdline", std::ios::binary);
        const std::string command_line{std::istreambuf_iterator<char> (file), {}};
        std::string expected = "Xvfb";
        expected += '\0';
        expected += ':';
        expected += std::to_string (number);
        expected += '\0';
        return command_line.compare (0, expected.size(), expected) == 0;
    }

    // Makes a borrowed server what a fresh one is, or says it cannot: the windows of the case
    // before are gone once its program has gone (a client still leaving is waited for, briefly;
    // one that stays is a stray), no key or button is held, the pointer is in the middle of the
    // screen and the focus follows it.
    bool reset_to_fresh (Display* display)
    {
        const Window root = DefaultRootWindow (display);
        for (int look = 0;; ++look)
        {
            Window root_found = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (display, root, &root_found, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree (children);
            if (count == 0)
                break;
            if (look == 100)
                return false;
            usleep (10'000);
        }
        char keys[32] = {};
        XQueryKeymap (display, keys);
        for (const char key : keys)
            if (key != 0)
                return false;
        Window root_found = 0;
        Window child = 0;
        int x = 0, y = 0, window_x = 0, window_y = 0;
        unsigned int buttons_and_modifiers = 0;
        XQueryPointer (display, root, &root_found, &child, &x, &y, &window_x, &window_y, &buttons_and_modifiers);
        if ((buttons_and_modifiers & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask | ShiftMask |
                                      LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask)) !=
            0)
            return false;
        const int screen = DefaultScreen (display);
        XWarpPointer (
            display, None, root, 0, 0, 0, 0, DisplayWidth (display, screen) / 2, DisplayHeight (display, screen) / 2);
        XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync (display, False);
        return true;
    }

    // The desktop settings JUCE asks for, in the XSETTINGS format: scale 1 and a light theme,
    // what it would conclude here anyway. Without a settings owner, it asks gsettings for each,
    // a process of its own in every case that opens a window.
    std::vector<unsigned char> desktop_settings()
    {
        std::vector<unsigned char> data;
        // In this machine's byte order, which the data's first byte names.
        const auto put = [&] (auto value)
        {
            unsigned char bytes[sizeof value];
            std::memcpy (bytes, &value, sizeof value);
            data.insert (data.end(), bytes, bytes + sizeof value);
        };
        const auto put_padded = [&] (const std::string& text)
        {
            data.insert (data.end(), text.begin(), text.end());
            while (data.size() % 4 != 0)
                data.push_back (0);
        };
        const auto put_name = [&] (unsigned char type, const std::string& name)
        {
            data.push_back (type);
            data.push_back (0);
            put (static_cast<std::uint16_t> (name.size()));
            put_padded (name);
            put (std::uint32_t{0}); // the serial it last changed at
        };
        const std::uint32_t probe = 1;
        unsigned char first_byte = 0;
        std::memcpy (&first_byte, &probe, 1);
        data.push_back (first_byte == 1 ? LSBFirst : MSBFirst);
        data.insert (data.end(), 3, 0);
        put (std::uint32_t{0}); // serial
        put (std::uint32_t{2}); // settings
        put_name (0, "Gdk/WindowScalingFactor");
        put (std::uint32_t{1});
        const std::string theme = "Adwaita";
        put_name (1, "Net/ThemeName");
        put (static_cast<std::uint32_t> (theme.size()));
        put_padded (theme);
        return data;
    }
} // namespace

std::string Virtual_display::start_private_server()
{
    const auto started = start_at_a_free_number (screen_size(), false);
    server = started.pid;
    return started.number;
}

std::string Virtual_display::borrow_pooled_server (const std::string& folder)
{
    mkdir (folder.c_str(), 0700); // there already, but for the first case
    const auto screen = screen_size();
    // Each size has its own slots. Only digits and 'x' of it reach a file name.
    std::string size_name;
    for (const char c : screen)
        if (std::isdigit (static_cast<unsigned char> (c)) != 0 || c == 'x')
            size_name += c;
    for (int slot = 0; slot < 64; ++slot)
    {
        const auto path = folder + "/" + size_name + "-" + std::to_string (slot);
        const int fd = open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return {};
        // Held until this program ends, however it ends.
        if (flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            close (fd);
            continue;
        }
        pool_slot = fd;
        // The slot names its server as "number pid".
        char record[64] = {};
        int number = 0;
        long pid = 0;
        if (pread (fd, record, sizeof record - 1, 0) > 0 && std::sscanf (record, "%d %ld", &number, &pid) == 2 &&
            is_pooled_server (pid, number))
        {
            std::string name = ":";
            name += std::to_string (number);
            if (auto* display = XOpenDisplay (name.c_str()))
            {
                if (reset_to_fresh (display))
                {
                    atoms_client = display;
                    return std::to_string (number);
                }
                XCloseDisplay (display);
            }
            // Not as a fresh server is, and never to be again: a new one takes its place.
            kill (static_cast<pid_t> (pid), SIGTERM);
        }
        const auto started = start_at_a_free_number (screen, true);
        if (started.number.empty())
        {
            close (fd);
            pool_slot = -1;
            return {};
        }
        // Lost, the record costs the next case a server of its own start, nothing more.
        const auto written = started.number + " " + std::to_string (started.pid) + "\n";
        const bool recorded = ftruncate (fd, 0) == 0 &&
                              pwrite (fd, written.data(), written.size(), 0) == static_cast<ssize_t> (written.size());
        static_cast<void> (recorded);
        return started.number;
    }
    return {};
}

// JUCE looks the window-state atom up without creating it, and asks whether a window is
// minimised (at every isShowing()) with the atom it found: on a server where no window
// manager ever named WM_STATE, each of those questions was an X error (BadAtom on
// GetProperty, "X error 5 (request 20)") and a wasted round trip.
void Virtual_display::act_as_desktop()
{
    if (atoms_client == nullptr)
        atoms_client = XOpenDisplay (nullptr);
    if (atoms_client == nullptr)
        throw std::runtime_error ("the virtual display does not take connections");
    XInternAtom (atoms_client, "WM_STATE", False);

    const Atom settings = XInternAtom (atoms_client, "_XSETTINGS_SETTINGS", False);
    const Window owner = XCreateSimpleWindow (atoms_client, DefaultRootWindow (atoms_client), -1, -1, 1, 1, 0, 0, 0);
    const auto data = desktop_settings();
    XChangeProperty (
        atoms_client, owner, settings, settings, 8, PropModeReplace, data.data(), static_cast<int> (data.size()));
    XSetSelectionOwner (atoms_client, XInternAtom (atoms_client, "_XSETTINGS_S0", False), owner, CurrentTime);
    XSync (atoms_client, False);
}

Virtual_display::Virtual_display()
{
    // Always a server of its own, whatever DISPLAY says: on a desktop the tests would
    // otherwise open windows on the user's screen, move the pointer and send keys to
    // whatever window has the focus.
    std::string number;
    if (const char* pool = std::getenv ("ORVN_TEST_DISPLAYS"); pool != nullptr && *pool != '\0')
        number = borrow_pooled_server (pool);
    if (number.empty())
        number = start_private_server();
    if (number.empty())
        throw std::runtime_error ("Xvfb did not start");
    display_name = std::string (1, ':') + number;
    setenv ("DISPLAY", display_name.c_str(), 1);
    act_as_desktop();
}

Virtual_display::~Virtual_display()
{
    if (atoms_client != nullptr)
        XCloseDisplay (atoms_client);
    if (pool_slot >= 0)
        close (pool_slot);
    if (server <= 0)
        return;
    kill (server, SIGTERM);
    int status = 0;
    waitpid (server, &status, 0);
}
} // namespace orvn_test
