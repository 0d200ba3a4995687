#pragma once

#include <chrono>
#include <string>

namespace vintrel::networking
{
// How soon a connection whose peer vanished (a pulled cable, a host switched off, a
// plug-in that died while its host was unreachable) is given up. Nothing would tell
// otherwise: a quiet connection sends nothing that could fail, so it would hold its
// plug-in's channel for good, and data sent to a vanished peer is retransmitted for many
// minutes. Keepalive probes are answered by the peer's kernel, and so is data (a full
// receive window is answered too), so a peer that is alive but slow is never taken for
// dead. The kernel's user timeout is not used: it also ends a connection whose peer
// answers with a full window for that long.
struct dead_peer_detection
{
    // Quiet time before the first probe, the time between probes and how many go
    // unanswered before the connection ends: 2 + 3 x 1 = 5 s.
    std::chrono::seconds idle{2};
    std::chrono::seconds interval{1};
    int probes = 3;
    // Sent data that nothing at all acknowledges for this long means the peer is gone.
    std::chrono::milliseconds unanswered{5000};
};

// Sets keepalive with the given times on a connected TCP socket. Empty when all were
// set, otherwise what failed (for a log line; the connection works on, only without the
// early end).
std::string detect_dead_peer (int descriptor, const dead_peer_detection& settings = {});

// Whether the socket has sent data waiting for an acknowledgement and has received none
// for the settings' `unanswered` time: its peer is gone. One getsockopt.
bool stopped_answering (int descriptor, const dead_peer_detection& settings = {});
} // namespace vintrel::networking
