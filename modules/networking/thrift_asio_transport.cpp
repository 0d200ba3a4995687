#include "thrift_asio_transport.h"

#include <algorithm>
#include <iostream>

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
                                              std::size_t max_queued_bytes_)
    : TVirtualTransport (std::make_shared<apache::thrift::TConfiguration>()), socket (std::move (socket_)),
      handler (handler_), max_queued_bytes (max_queued_bytes_),
      peer (socket ? remote_endpoint_text (*socket) : "unknown peer")
{
}

thrift_asio_transport::~thrift_asio_transport() = default;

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
    if (queued + length > max_queued_bytes)
    {
        refuse_write (length);
        return;
    }
    const bool was_idle = write_queue.empty() && !writing;
    write_queue.emplace_back (reinterpret_cast<const char*> (buffer), length);
    queued += length;
    if (was_idle)
        async_write_one();
}

void thrift_asio_transport::refuse_write (uint32_t length)
{
    // A peer that stops reading would otherwise make us hold every message meant for it.
    if (isOpen())
        std::clog << "Closing " << peer << ": " << (queued + length)
                  << " bytes would wait for a peer that does not read" << std::endl;
    handler.on_error (make_error_code (link_error::write_queue_full));
    close();
}

void thrift_asio_transport::async_write_one()
{
    auto joined = std::make_shared<std::string>();
    for (auto& part : write_queue)
        joined->append (part);
    write_queue.clear();

    auto self = shared_from_this();
    writing = true;
    boost::asio::async_write (*socket,
                              boost::asio::buffer (*joined),
                              [self, joined] (const boost::system::error_code& error, std::size_t)
                              {
                                  self->writing = false;
                                  self->queued -= std::min (self->queued, joined->size());
                                  if (error)
                                  {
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
    write_queue.clear();
    // What is still in flight is counted until its completion reports it.
    queued = 0;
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
