#include "thrift_asio_transport.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include "link_error.h"

namespace vintrel::networking
{
std::string remote_endpoint_text (const boost::asio::ip::tcp::socket& socket)
{
    boost::system::error_code error;
    const auto endpoint = socket.remote_endpoint (error);
    if (error)
        return "unknown peer";
    return endpoint.address().to_string() + ":" + std::to_string (endpoint.port());
}

thrift_asio_transport::thrift_asio_transport (socket_ptr socket_,
                                              event_handlers& handler_,
                                              const link_limits& limits_,
                                              std::shared_ptr<link_usage> usage_)
    : TVirtualTransport (std::make_shared<apache::thrift::TConfiguration>()), socket (std::move (socket_)),
      handler (handler_), limits (limits_), usage (std::move (usage_)),
      peer (socket ? remote_endpoint_text (*socket) : "unknown peer")
{
}

thrift_asio_transport::~thrift_asio_transport()
{
    // A write still in flight here had its completion dropped with the io_context.
    forget_waiting();
    release_all (sending);
}

void thrift_asio_transport::open()
{
    handler.on_connected();

    boost::system::error_code error;
    if (!isOpen())
        error = boost::asio::error::not_connected;
    else
        socket->set_option (boost::asio::ip::tcp::no_delay (true), error);
    if (error)
        throw boost::system::system_error (error, "set_option");

    start_receive (std::make_shared<chunk>());
}

void thrift_asio_transport::start_receive (std::shared_ptr<chunk> buffer)
{
    // The completion holds the chunk, not the transport: close() cancels a pending receive.
    socket->async_receive (boost::asio::buffer (*buffer),
                           [this, buffer] (const boost::system::error_code& error, std::size_t count)
                           { on_receive (error, buffer, count); });
}

void thrift_asio_transport::on_receive (const boost::system::error_code& error,
                                        std::shared_ptr<chunk> buffer,
                                        std::size_t count)
{
    if (error)
    {
        handler.on_error (error);
        close();
        return;
    }
    received.insert (received.end(), buffer->begin(), buffer->begin() + static_cast<std::ptrdiff_t> (count));
    start_receive (std::move (buffer));
}

uint32_t thrift_asio_transport::read (uint8_t* buffer, uint32_t length)
{
    while (received.size() < length)
    {
        auto& context = static_cast<boost::asio::io_context&> (
            boost::asio::query (socket->get_executor(), boost::asio::execution::context));
        // A stopped context would never deliver the missing bytes.
        if (context.run_one() == 0)
            throw boost::system::system_error (boost::asio::error::operation_aborted);
    }
    std::copy_n (received.begin(), length, buffer);
    received.erase (received.begin(), received.begin() + length);
    return length;
}

bool thrift_asio_transport::peek()
{
    return isOpen() && !received.empty();
}

bool thrift_asio_transport::isOpen() const
{
    return socket != nullptr && socket->is_open();
}

void thrift_asio_transport::write (const uint8_t* buffer, uint32_t length)
{
    write_shared (std::make_shared<const std::string> (reinterpret_cast<const char*> (buffer), length));
}

void thrift_asio_transport::write_shared (std::shared_ptr<const std::string> bytes)
{
    if (bytes == nullptr || !admit (*bytes))
        return;
    const bool was_idle = write_queue.empty() && !writing;
    waiting += bytes->size();
    if (usage != nullptr)
        usage->hold (*bytes);
    write_queue.push_back (std::move (bytes));
    if (was_idle)
        async_write_one();
}

// A peer that stops reading would otherwise make us hold every message meant for it,
// and many such peers every message of the link. Each peer's own cap counts what it has
// yet to receive; the shared cap counts the memory held, so a forward that every plug-in
// waits for counts once there.
bool thrift_asio_transport::admit (const std::string& piece)
{
    const auto length = piece.size();
    const bool own_cap = queued_bytes() + length > limits.max_queued_write_bytes;
    const bool shared_cap =
        usage != nullptr && usage->queued_write_bytes + usage->added_by (piece) > limits.max_total_queued_write_bytes;
    if (!own_cap && !shared_cap)
        return true;
    // A closed transport refuses quietly: its one line was written when it closed.
    if (!isOpen())
        return false;
    if (own_cap)
        std::clog << "Closing " << peer << ": " << (queued_bytes() + length)
                  << " bytes would wait for a peer that does not read" << std::endl;
    else
        std::clog << "Closing " << peer << ": the plug-ins' unsent messages would exceed "
                  << limits.max_total_queued_write_bytes << " bytes" << std::endl;
    failed = make_error_code (own_cap ? link_error::write_queue_full : link_error::link_memory_full);
    handler.on_error (failed);
    close();
    return false;
}

void thrift_asio_transport::forget_waiting()
{
    release_all (write_queue);
    waiting = 0;
}

void thrift_asio_transport::release_all (std::vector<std::shared_ptr<const std::string>>& pieces)
{
    if (usage != nullptr)
        for (const auto& piece : pieces)
            usage->release (*piece);
    pieces.clear();
}

void thrift_asio_transport::async_write_one()
{
    // The queued pieces go out as one gathered write; nothing is joined or copied.
    sending.swap (write_queue);
    std::vector<boost::asio::const_buffer> buffers;
    buffers.reserve (sending.size());
    for (const auto& piece : sending)
        buffers.emplace_back (piece->data(), piece->size());
    in_flight = waiting;
    waiting = 0;

    // The completion holds the transport, and so the pieces in sending.
    auto self = shared_from_this();
    writing = true;
    boost::asio::async_write (*socket,
                              buffers,
                              [self] (const boost::system::error_code& error, std::size_t)
                              {
                                  self->writing = false;
                                  self->release_all (self->sending);
                                  self->in_flight = 0;
                                  if (error)
                                  {
                                      if (!self->failed)
                                          self->failed = error;
                                      self->handler.on_error (error);
                                      self->close();
                                      return;
                                  }
                                  if (!self->write_queue.empty())
                                      self->async_write_one();
                              });
}

void thrift_asio_transport::close()
{
    if (auto call = std::exchange (on_close, nullptr))
        call();
    if (isOpen())
    {
        boost::system::error_code error;
        socket->cancel (error);
        if (error)
            handler.on_error (error);
        socket->close (error);
        if (error)
            handler.on_error (error);
    }
    handler.on_disconnected();
    received.clear();
    // What is still in flight is counted until its completion reports it.
    forget_waiting();
}

const std::string thrift_asio_transport::getOrigin() const
{
    boost::system::error_code error;
    const auto endpoint = socket ? socket->remote_endpoint (error) : boost::asio::ip::tcp::endpoint{};
    if (!socket)
        error = boost::asio::error::not_connected;
    if (error)
        throw boost::system::system_error (error, "remote_endpoint");
    return endpoint.address().to_string() + ":" + std::to_string (endpoint.port());
}
} // namespace vintrel::networking
