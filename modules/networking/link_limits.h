#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "dead_peer_detection.h"
#include "link_usage.h"

namespace vintrel::networking
{
// Bounds that keep one misbehaving peer from taking the whole link down.
struct link_limits
{
    // Thrift's own default frame limit; a larger announced length is garbage or an attack.
    uint32_t max_frame_bytes = 16'384'000;
    // A frame's buffer grows by this much as its bytes arrive, never ahead of them.
    std::size_t frame_read_step = 64u * 1024u;
    // Bytes held in frames not yet complete, over all connections.
    std::size_t max_partial_frame_bytes = 64u * 1024u * 1024u;
    // Output waiting for a peer that does not read; beyond this the peer is dropped.
    std::size_t max_queued_write_bytes = 16u * 1024u * 1024u;
    // Output waiting for all peers together.
    std::size_t max_total_queued_write_bytes = 64u * 1024u * 1024u;
    // While the output waiting for all peers together exceeds pause_reading_above, no
    // connection reads its next frame until it is below resume_reading_below: a link briefly
    // slower than its senders leaves the backlog in their sockets instead of holding it
    // until it closes readers that keep up.
    std::size_t pause_reading_above = 4u * 1024u * 1024u;
    std::size_t resume_reading_below = 1024u * 1024u;
    // Output that does not move for this long while reading is paused waits for a peer that
    // does not read: reading goes on, so that the peer's own cap closes it.
    std::chrono::milliseconds stalled_output_timeout{1000};
    // How soon a paused connection looks again whether it may read.
    std::chrono::milliseconds paused_read_retry{1};
    // Connections beyond this are closed right after they are accepted.
    std::size_t max_sessions = 512;
    // Connections from one address beyond this are closed likewise, so that one host
    // cannot keep every plug-in out. A loopback address is the workstation itself, whose
    // DAW session may hold a plug-in on each of up to 256 sources besides tools of its own.
    std::size_t max_sessions_per_address = 64;
    std::size_t max_sessions_per_loopback_address = 256 + 64;
    // Pause before accepting again after an accept error (for example no file descriptors left).
    std::chrono::milliseconds accept_retry_delay{250};
    // A started frame must be complete this long after the previous complete frame.
    std::chrono::milliseconds frame_timeout{10'000};
    // A connection that holds no claim and sends nothing for this long is closed.
    std::chrono::milliseconds idle_timeout{60'000};
    // A connection whose peer stopped answering at all is closed this soon, a claim or not:
    // a plug-in that comes back gets its channel again. Looked at by the watchdog, at
    // least once a second.
    dead_peer_detection dead_peer;
    // How long one poll may run ready work before it leaves the rest to the next poll.
    // Most of a 10 ms tick: 64 plug-ins moving at 100 Hz need about 70 % of the thread
    // (some 400,000 forwards a second), and the rest of each tick stays for painting.
    std::chrono::microseconds poll_budget{8'000};
};
} // namespace vintrel::networking
