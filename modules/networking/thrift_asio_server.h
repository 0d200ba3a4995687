#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/endian/conversion.hpp>
#include <thrift/TProcessor.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "link_error.h"
#include "link_limits.h"
#include "thrift_asio_transport.h"

namespace vintrel::networking
{
// Accept loop and per-connection frame loop of a Thrift service over a polled
// io_context. Frames are a 4-byte big-endian length and one Thrift message.
//
// Handler provides the registry of thrift_asio_connection_management_mixin, a
// thrift_asio_transport::event_handlers part, and two static factories:
// connection_protocol(transport) for a connection's output and
// frame_protocol(data, size) for decoding one received frame.
template <typename Handler, bool unused = false> class thrift_asio_server
{
public:
    using socket_ptr = std::shared_ptr<boost::asio::ip::tcp::socket>;
    using acceptor_ptr = std::shared_ptr<boost::asio::ip::tcp::acceptor>;
    using protocol_ptr = std::shared_ptr<apache::thrift::protocol::TProtocol>;

    // Arms one accept; every completion re-arms it unless the acceptor was closed.
    static void start_accept (boost::asio::io_context& io,
                              acceptor_ptr acceptor,
                              apache::thrift::TProcessor& processor,
                              std::shared_ptr<Handler> handler,
                              const link_limits& limits = {})
    {
        auto socket = std::make_shared<boost::asio::ip::tcp::socket> (io);
        acceptor->async_accept (
            *socket,
            [&io, acceptor, socket, &processor, handler, limits] (const boost::system::error_code& error)
            {
                if (error == boost::asio::error::operation_aborted || (error && !acceptor->is_open()))
                {
                    std::clog << error.message() << std::endl;
                    return;
                }
                if (error)
                {
                    // For example no descriptor left: a moment later it may work again.
                    std::clog << "Accepting a plug-in failed: " << error.message() << "; trying again in "
                              << limits.accept_retry_delay.count() << " ms" << std::endl;
                    retry_accept_later (io, acceptor, processor, handler, limits);
                    return;
                }
                if (handler->session_count() >= limits.max_sessions)
                    refuse (*socket, limits);
                else
                    serve (io, socket, processor, handler, limits);
                start_accept (io, acceptor, processor, handler, limits);
            });
    }

    // A length the reader refuses before allocating anything for the frame.
    static boost::system::error_code check_frame_length (uint32_t length, const link_limits& limits)
    {
        if (length == 0)
            return make_error_code (link_error::empty_frame);
        if (length > limits.max_frame_bytes)
            return make_error_code (link_error::frame_too_large);
        return {};
    }

    // Dispatches one frame with the connection's session current. A frame that cannot be
    // decoded is logged and reported, so the caller ends that connection and no other.
    static boost::system::error_code process_frame (apache::thrift::TProcessor& processor,
                                                    Handler& handler,
                                                    const protocol_ptr& output,
                                                    const uint8_t* data,
                                                    std::size_t size,
                                                    const std::string& peer)
    {
        std::string failure;
        handler.before_process (output);
        try
        {
            processor.process (Handler::frame_protocol (data, size), output, nullptr);
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
        catch (...)
        {
            failure = "unknown exception";
        }
        handler.after_process();

        if (failure.empty())
            return {};
        std::clog << "Closing " << peer << ": undecodable frame of " << size << " bytes (" << failure << ")"
                  << std::endl;
        return make_error_code (link_error::undecodable_frame);
    }

private:
    struct connection
    {
        socket_ptr socket;
        protocol_ptr output;
        std::string peer;
        link_limits limits;
    };
    using connection_ptr = std::shared_ptr<connection>;

    static void serve (boost::asio::io_context& io,
                       socket_ptr socket,
                       apache::thrift::TProcessor& processor,
                       std::shared_ptr<Handler> handler,
                       const link_limits& limits)
    {
        std::clog << "client connected" << std::endl;
        // Forwards are small frames that must leave at once, not wait for the previous ACK.
        boost::system::error_code ignored;
        socket->set_option (boost::asio::ip::tcp::no_delay (true), ignored);
        auto transport = std::make_shared<thrift_asio_transport> (
            socket, static_cast<thrift_asio_transport::event_handlers&> (*handler), limits.max_queued_write_bytes);
        auto framed = std::make_shared<apache::thrift::transport::TFramedTransport> (transport);
        auto link = std::make_shared<connection>();
        link->socket = socket;
        link->output = Handler::connection_protocol (framed);
        link->peer = remote_endpoint_text (*socket);
        link->limits = limits;
        handler->on_client_connected (link->output);
        read_frame_size (io, link, processor, handler);
    }

    static void refuse (boost::asio::ip::tcp::socket& socket, const link_limits& limits)
    {
        std::clog << "Refusing " << remote_endpoint_text (socket) << ": " << limits.max_sessions
                  << " plug-in connections are open already" << std::endl;
        boost::system::error_code ignored;
        socket.shutdown (boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close (ignored);
    }

    static void retry_accept_later (boost::asio::io_context& io,
                                    acceptor_ptr acceptor,
                                    apache::thrift::TProcessor& processor,
                                    std::shared_ptr<Handler> handler,
                                    const link_limits& limits)
    {
        // A restart closes the acceptor; the pending retry then ends quietly.
        auto timer = std::make_shared<boost::asio::steady_timer> (io, limits.accept_retry_delay);
        timer->async_wait (
            [&io, timer, acceptor, &processor, handler, limits] (const boost::system::error_code& error)
            {
                if (!error && acceptor->is_open())
                    start_accept (io, acceptor, processor, handler, limits);
            });
    }

    static void read_frame_size (boost::asio::io_context& io,
                                 connection_ptr link,
                                 apache::thrift::TProcessor& processor,
                                 std::shared_ptr<Handler> handler)
    {
        auto header = std::make_shared<std::array<uint8_t, 4>>();
        boost::asio::async_read (
            *link->socket,
            boost::asio::buffer (*header),
            [&io, link, &processor, handler, header] (const boost::system::error_code& error, std::size_t)
            {
                if (error)
                {
                    peer_gone (link, *handler, error);
                    return;
                }
                const auto length = boost::endian::load_big_u32 (header->data());
                if (const auto refused = check_frame_length (length, link->limits))
                {
                    std::clog << "Closing " << link->peer << ": frame length " << length << " refused ("
                              << refused.message() << ")" << std::endl;
                    end_connection (link, *handler, refused);
                    return;
                }
                read_frame_data (io, link, processor, handler, length);
            });
    }

    static void read_frame_data (boost::asio::io_context& io,
                                 connection_ptr link,
                                 apache::thrift::TProcessor& processor,
                                 std::shared_ptr<Handler> handler,
                                 uint32_t length)
    {
        auto frame = std::make_shared<std::vector<uint8_t>> (length);
        boost::asio::async_read (
            *link->socket,
            boost::asio::buffer (*frame),
            [&io, link, &processor, handler, frame] (const boost::system::error_code& error, std::size_t)
            {
                if (error)
                {
                    peer_gone (link, *handler, error);
                    return;
                }
                if (const auto failure =
                        process_frame (processor, *handler, link->output, frame->data(), frame->size(), link->peer))
                {
                    end_connection (link, *handler, failure);
                    return;
                }
                read_frame_size (io, link, processor, handler);
            });
    }

    // A read failed: the peer closed, the connection broke or a restart cancelled the read.
    static void peer_gone (const connection_ptr& link, Handler& handler, const boost::system::error_code& error)
    {
        std::clog << error.message() << std::endl;
        handler.on_client_disconnected (link->output, error);
    }

    // Ends a connection the link gave up on, exactly as if the peer had gone.
    static void end_connection (const connection_ptr& link, Handler& handler, const boost::system::error_code& reason)
    {
        try
        {
            link->output->getTransport()->close();
        }
        catch (const std::exception&)
        {
            boost::system::error_code ignored;
            link->socket->close (ignored);
        }
        handler.on_client_disconnected (link->output, reason);
    }
};
} // namespace vintrel::networking
