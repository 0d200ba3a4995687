#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace vintrel::networking
{
// What all connections of one listener hold together, checked against link_limits.
struct link_usage
{
    // Bytes held in frames not yet complete.
    std::size_t partial_frame_bytes = 0;
    // Bytes waiting to be sent. A piece that several connections queue alike (a forward
    // encoded once for every plug-in) is held once, so it is counted once: from when the
    // first connection queues it until the last one has sent or dropped it.
    std::size_t queued_write_bytes = 0;

    // What queuing piece would add to queued_write_bytes: nothing when a queue holds it already.
    std::size_t added_by (const std::string& piece) const;
    // One more queue holds piece.
    void hold (const std::string& piece);
    // One queue has sent or dropped piece.
    void release (const std::string& piece);

private:
    // How many queues hold each piece, by its address: the queues keep the piece alive,
    // so the address cannot name another piece meanwhile.
    std::unordered_map<const std::string*, std::size_t> holders;
};
} // namespace vintrel::networking
