#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <thrift/transport/TVirtualTransport.h>

#include "link_limits.h"

namespace vintrel::networking
{
// "address:port" of the socket's peer, or "unknown peer"; for log lines.
std::string remote_endpoint_text (const boost::asio::ip::tcp::socket& socket);
// The peer's address alone, or "unknown peer": what the link counts and throttles by.
std::string remote_address_text (const boost::asio::ip::tcp::socket& socket);

// Thrift transport over one connected socket of a polled io_context. Writes never
// block: they are queued and sent by the io_context, all that is queued by one
// gathered write wherever the socket takes it.
// Every operation and completion runs on the thread that polls the io_context.
// Must be owned by a std::shared_ptr: a write in flight keeps the transport alive.
// Closed, it holds no socket and takes no more writes.
class thrift_asio_transport
    : public apache::thrift::transport::TVirtualTransport<thrift_asio_transport,
                                                          apache::thrift::transport::TTransportDefaults>,
      public std::enable_shared_from_this<thrift_asio_transport>
{
public:
    class event_handlers
    {
    public:
        virtual ~event_handlers() = default;
        virtual void on_error (const boost::system::error_code&) {}
        virtual void on_connected() {}
        virtual void on_disconnected() {}
    };

    using socket_ptr = std::shared_ptr<boost::asio::ip::tcp::socket>;

    // Output is capped per connection by limits.max_queued_write_bytes and, when usage is
    // given, over every connection sharing usage by limits.max_total_queued_write_bytes,
    // where a piece queued by several connections counts once.
    thrift_asio_transport (socket_ptr socket,
                           event_handlers& handler,
                           const link_limits& limits = {},
                           std::shared_ptr<link_usage> usage = nullptr);
    ~thrift_asio_transport() override;

    // Starts receiving; the server reads frames itself and never calls this.
    void open() override;
    void close() override;
    bool isOpen() const override;
    bool peek() override;

    // Blocks, running the io_context, until length bytes have been received.
    uint32_t read (uint8_t* buffer, uint32_t length);
    void write (const uint8_t* buffer, uint32_t length);
    // Queues bytes that several connections send alike, without copying them.
    void write_shared (std::shared_ptr<const std::string> bytes);

    const std::string getOrigin() const override;

    // Bytes handed to write and not yet taken by the socket, shared pieces included in full.
    std::size_t queued_bytes() const { return waiting; }

    // Why the transport closed itself (a write failed or was refused); empty otherwise.
    boost::system::error_code failure() const { return failed; }

    // Called once, at the first close(): ends what waits for the connection besides its socket.
    void when_closed (std::function<void()> call) { on_close = std::move (call); }

private:
    using chunk = std::array<char, 1024>;

    void start_receive (std::shared_ptr<chunk> buffer);
    void on_receive (const boost::system::error_code& error, std::shared_ptr<chunk> buffer, std::size_t count);
    void flush_later();
    // Thrift's own flush too: a caller's flush sends what is queued.
    void flush() override;
    void taken (std::size_t count);
    void write_failed (const boost::system::error_code& error);
    bool admit (const std::string& piece);
    void forget_waiting();

    // Released at close(): see there.
    socket_ptr socket;
    event_handlers& handler;
    std::deque<uint8_t> received;
    std::deque<std::shared_ptr<const std::string>> write_queue;
    // Bytes of the first queued piece the socket has taken already.
    std::size_t front_sent = 0;
    // A flush is posted, or waits for the socket to take more.
    bool flushing = false;

    link_limits limits;
    std::shared_ptr<link_usage> usage;
    std::size_t waiting = 0;
    boost::system::error_code failed;
    // Kept for log lines after the socket has closed.
    std::string peer;
    std::string address;
    std::function<void()> on_close;
};
} // namespace vintrel::networking
