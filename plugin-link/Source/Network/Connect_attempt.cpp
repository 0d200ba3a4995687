/*
 * Resolves a host and tries its addresses in turn with non-blocking connects, each bounded by a
 * poll, until one succeeds, a socket cannot be made, the attempt is cancelled or the list runs
 * out. The lock guards the descriptor, the cancelled flag and the error text; it is not held while
 * resolving or waiting, so cancel() can get in. The result is read through take_descriptor() and
 * error() once connect() has returned.
 */
#include "Connect_attempt.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zk::network
{
Connect_attempt::Connect_attempt (std::string host_, int port_, std::chrono::milliseconds timeout_)
    : host (std::move (host_)), port (port_), timeout (timeout_)
{
}

Connect_attempt::~Connect_attempt()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

void Connect_attempt::cancel()
{
    const std::lock_guard hold (lock);
    is_cancelled = true;
    // Not closed here: the connecting thread works with its own copy of the number, which the
    // system could by then have given to another file.
    if (descriptor >= 0)
        ::shutdown (descriptor, SHUT_RDWR);
}

bool Connect_attempt::cancelled() const
{
    const std::lock_guard hold (lock);
    return is_cancelled;
}

int Connect_attempt::take_descriptor()
{
    const std::lock_guard hold (lock);
    const int result = is_cancelled ? -1 : descriptor;
    // Forgetting the number passes ownership on, so the destructor does not close the caller's
    // socket. After a cancel it stays here and the destructor closes it.
    if (result >= 0)
        descriptor = -1;
    return result;
}

std::string Connect_attempt::error() const
{
    const std::lock_guard hold (lock);
    return failure;
}

bool Connect_attempt::open_descriptor (int family, int type, int protocol)
{
    // The flag is tested and the socket stored under one lock, so a cancel either prevents the new
    // socket or finds it and shuts it down.
    const std::lock_guard hold (lock);
    if (is_cancelled)
        return false;
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = ::socket (family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    return descriptor >= 0;
}

std::string Connect_attempt::connect_to (const void* address, unsigned address_length)
{
    int fd = -1;
    {
        const std::lock_guard hold (lock);
        fd = descriptor;
    }
    // The descriptor stays open until this object goes, so a cancel on another thread
    // can only shut it down, which ends the wait below.
    if (::connect (fd, static_cast<const sockaddr*> (address), address_length) != 0)
    {
        if (errno != EINPROGRESS)
            return std::string ("connect() failed: ") + std::strerror (errno);
        pollfd waiting{fd, POLLOUT, 0};
        // The timeout counts for each address: with 1000 ms, three silent addresses take about
        // three seconds.
        const int ready = ::poll (&waiting, 1, int (timeout.count()));
        if (ready < 0)
            return std::string ("connect() failed: ") + std::strerror (errno);
        if (ready == 0)
            return "open() timed out";
        // A ready socket only means that the connect has ended; SO_ERROR says whether it
        // succeeded.
        int error = 0;
        socklen_t size = sizeof (error);
        if (::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        if (error != 0)
            return std::string ("connect() failed: ") + std::strerror (error);
    }
    if (cancelled())
        return "connect() cancelled";
    // The caller receives a blocking socket; non-blocking mode served only the bounded wait.
    const int flags = ::fcntl (fd, F_GETFL);
    ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);
    return {};
}

void Connect_attempt::connect()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto port_text = std::to_string (port);
    std::string result;
    if (::getaddrinfo (host.c_str(), port_text.c_str(), &hints, &found) != 0 || found == nullptr)
        result = "Could not resolve host for client socket.";
    else
    {
        result = "connect() failed: no address";
        for (auto* address = found; address != nullptr; address = address->ai_next)
        {
            if (!open_descriptor (address->ai_family, address->ai_socktype, address->ai_protocol))
            {
                result =
                    cancelled() ? "connect() cancelled" : std::string ("socket() failed: ") + std::strerror (errno);
                break;
            }
            result = connect_to (address->ai_addr, address->ai_addrlen);
            if (result.empty() || cancelled())
                break;
        }
        ::freeaddrinfo (found);
    }

    const std::lock_guard hold (lock);
    failure = result;
    // Closing on failure makes take_descriptor() return -1 whenever error() has a text from here.
    if (!failure.empty() && descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }
}
} // namespace zk::network
