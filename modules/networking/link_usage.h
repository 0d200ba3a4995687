#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "peer_addresses.h"
#include "zk_utils/Log_throttle.h"

namespace vintrel::networking
{
struct link_limits;

// What all connections of one listener hold together, checked against link_limits.
struct link_usage
{
    // Bytes held in frames not yet complete.
    std::size_t partial_frame_bytes = 0;
    // Bytes waiting to be sent. A piece that several connections queue alike (a forward
    // encoded once for every plug-in) is held once, so it is counted once: from when the
    // first connection queues it until the last one has sent or dropped it.
    std::size_t queued_write_bytes = 0;
    // Sessions and log lines per remote address.
    peer_addresses addresses;
    // Failed accepts (no descriptor left, say) come every retry; their line once a second.
    zk::Log_throttle accept_failures;
    // Set by an owner that polls the link at a steady rate and runs next_poll_reads at each
    // poll: a connection that was just read empty then reads again at the next poll rather
    // than asking the io_context to wake it (see thrift_asio_server::read_input).
    bool reads_wait_for_poll = false;
    // A connection's read left for the next poll. Every connection of a steady link leaves
    // one at every poll: they are a function and the connection, nothing allocated for each.
    struct poll_read
    {
        void (*read) (const std::shared_ptr<void>& connection) = nullptr;
        std::shared_ptr<void> connection;

        void operator()() const { read (connection); }
    };
    std::vector<poll_read> next_poll_reads;

    // What queuing piece would add to queued_write_bytes: nothing when a queue holds it already.
    std::size_t added_by (const std::string& piece) const;
    // One more queue holds piece.
    void hold (const std::string& piece);
    // One queue has sent or dropped piece.
    void release (const std::string& piece);

    // Whether a connection may read its next frame now: not while the output waiting is
    // beyond what limits allow, unless it has stopped moving (see link_limits).
    bool may_read (const link_limits& limits, std::chrono::steady_clock::time_point now);

private:
    enum class reading
    {
        on,
        paused,
        // Paused, but the output stopped moving: on until it falls below the resume mark.
        forced_on
    };
    reading state = reading::on;
    // Pieces any queue has sent or dropped, and how many of them the last look saw and when.
    std::uint64_t releases = 0;
    std::uint64_t releases_seen = 0;
    std::chrono::steady_clock::time_point last_release_seen;

    // How many queues hold each piece, by its address: the queues keep the piece alive,
    // so the address cannot name another piece meanwhile.
    std::unordered_map<const std::string*, std::size_t> holders;
};
} // namespace vintrel::networking
