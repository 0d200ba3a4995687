/*
 * Turns on TCP keepalive for a connected socket and, separately, asks the kernel whether data
 * already sent has waited too long for an acknowledgement. Keepalive covers a quiet connection,
 * the query one with data in flight.
 */
#include "dead_peer_detection.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vintrel::networking
{
std::string detect_dead_peer (int descriptor, const dead_peer_detection& settings)
{
    struct Option
    {
        int level;
        int name;
        int value;
        const char* text;
    };
    const Option options[] = {
        {SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE"},
        {IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int> (settings.idle.count()), "TCP_KEEPIDLE"},
        {IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int> (settings.interval.count()), "TCP_KEEPINTVL"},
        {IPPROTO_TCP, TCP_KEEPCNT, settings.probes, "TCP_KEEPCNT"},
    };
    // Stops at the first option that fails. Those set before it stay in force, and those after it
    // keep the system's values.
    for (const auto& option : options)
        if (::setsockopt (descriptor, option.level, option.name, &option.value, sizeof (option.value)) != 0)
            return std::string ("setting ") + option.text + " failed: " + std::strerror (errno);
    return {};
}

bool stopped_answering (int descriptor, const dead_peer_detection& settings)
{
    tcp_info info{};
    socklen_t size = sizeof (info);
    if (::getsockopt (descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    // A quiet connection also has an old last acknowledgement, so data must be outstanding too.
    return info.tcpi_unacked > 0 && std::chrono::milliseconds (info.tcpi_last_ack_recv) >= settings.unanswered;
}
} // namespace vintrel::networking
