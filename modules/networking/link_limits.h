#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vintrel::networking
{
// Bounds that keep one misbehaving peer from taking the whole link down.
struct link_limits
{
    // Thrift's own default frame limit; a larger announced length is garbage or an attack.
    uint32_t max_frame_bytes = 16'384'000;
    // Output waiting for a peer that does not read; beyond this the peer is dropped.
    std::size_t max_queued_write_bytes = 16u * 1024u * 1024u;
    // Connections beyond this are closed right after they are accepted.
    std::size_t max_sessions = 512;
    // Pause before accepting again after an accept error (for example no file descriptors left).
    std::chrono::milliseconds accept_retry_delay{250};
};
} // namespace vintrel::networking
