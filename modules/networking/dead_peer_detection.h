#pragma once

#include <chrono>
#include <string>

namespace vintrel::networking
{
// How soon a connection whose peer vanished (a pulled cable, a host switched off, a
// plug-in that died while its host was unreachable) is given up. Nothing would tell
// otherwise: a quiet connection sends nothing that could fail, so it would hold its
// plug-in's channel for good. Keepalive probes are answered by the peer's kernel, so a
// peer that is alive but busy is never taken for dead; the user timeout bounds how long
// sent data may stay unacknowledged as well (retransmissions would otherwise go on for
// many minutes).
struct dead_peer_detection
{
    // Quiet time before the first probe, the time between probes and how many go
    // unanswered before the connection ends: 2 + 3 x 1 = 5 s.
    std::chrono::seconds idle{2};
    std::chrono::seconds interval{1};
    int probes = 3;
    std::chrono::milliseconds user_timeout{5000};
};

// Sets keepalive with the given times and the user timeout on a connected TCP socket.
// Empty when all were set, otherwise what failed (for a log line; the connection works
// on, only without the early end).
std::string detect_dead_peer (int descriptor, const dead_peer_detection& settings = {});
} // namespace vintrel::networking
