/*
 * Builds the far host from a network namespace made on a short-lived thread, then wires it to the
 * test's own with ip and nsenter commands. The open descriptor namespace_fd keeps that namespace
 * alive after its thread ends, and is the way back in for both run() and far_command(). The first
 * step that fails leaves its reason in why_not and ends the set-up.
 */
#include "Far_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace
{
bool command (const std::string& text)
{
    return std::system ((text + " >/dev/null 2>&1").c_str()) == 0;
}

// Only a namespace of the test's own may be wired: on the machine's, the pair would reach
// whatever the machine routes.
bool in_private_network()
{
    std::ifstream devices ("/proc/net/dev");
    std::string line;
    int interfaces = 0;
    bool only_loopback = true;
    for (int i = 0; std::getline (devices, line); ++i)
    {
        // The first two lines are column headings. After them each line is a padded name, a colon
        // and counters, so "    lo: 0" gives "lo".
        if (i < 2)
            continue;
        ++interfaces;
        auto name = line.substr (0, line.find (':'));
        name.erase (0, name.find_first_not_of (' '));
        only_loopback = only_loopback && name == "lo";
    }
    return interfaces >= 1 && only_loopback;
}
} // namespace

Far_host::Far_host()
{
    if (!in_private_network())
    {
        why_not = "not in a private network namespace with only loopback (run through in_private_network.sh)";
        return;
    }
    // unshare moves only the calling thread, so the test's own thread stays on the near side. The
    // join comes before namespace_fd and why_not are read here.
    std::thread maker (
        [this]
        {
            if (::unshare (CLONE_NEWNET) != 0)
            {
                why_not = std::string ("unshare (CLONE_NEWNET) failed: ") + std::strerror (errno);
                return;
            }
            // thread-self matters: /proc/self would name the main thread's namespace, the near
            // one.
            namespace_fd = ::open ("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
            if (namespace_fd < 0)
                why_not = std::string ("the far namespace cannot be opened: ") + std::strerror (errno);
        });
    maker.join();
    if (namespace_fd < 0)
        return;
    const auto here = std::string (near_address) + "/24";
    // The order counts: the pair must exist before either end gets an address or is brought up,
    // and || stops at the first failure.
    if (!command ("ip link add veth-near type veth peer name veth-far netns /proc/" + std::to_string (::getpid()) +
                  "/fd/" + std::to_string (namespace_fd)) ||
        !command ("ip addr add " + here + " dev veth-near") || !command ("ip link set veth-near up") ||
        !far_command ("ip link set lo up") || !far_command ("ip link set veth-far up") || !restore_address())
        why_not = "the veth pair cannot be set up (ip link add ... type veth failed)";
}

Far_host::~Far_host()
{
    command ("ip link del veth-near");
    if (namespace_fd >= 0)
        ::close (namespace_fd);
}

// step must not throw, as an exception leaving a thread ends the program. It is skipped if the
// thread cannot enter the namespace, so its sockets are never made on the near side.
void Far_host::run (const std::function<void()>& step) const
{
    std::thread inside (
        [this, &step]
        {
            if (::setns (namespace_fd, CLONE_NEWNET) == 0)
                step();
        });
    inside.join();
}

bool Far_host::add_near_address (const std::string& address)
{
    return command ("ip addr add " + address + "/24 dev veth-near");
}

bool Far_host::remove_address()
{
    return far_command (std::string ("ip addr del ") + far_address + "/24 dev veth-far");
}

bool Far_host::restore_address()
{
    return far_command (std::string ("ip addr add ") + far_address + "/24 dev veth-far");
}

bool Far_host::far_command (const std::string& text) const
{
    return command ("nsenter --net=/proc/" + std::to_string (::getpid()) + "/fd/" + std::to_string (namespace_fd) +
                    " " + text);
}
