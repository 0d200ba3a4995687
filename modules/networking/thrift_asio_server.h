#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/endian/conversion.hpp>
#include <thrift/TProcessor.h>
#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include "binary_message_type.h"
#include "dead_peer_detection.h"
#include "link_error.h"
#include "link_limits.h"
#include "thrift_asio_transport.h"

namespace vintrel::networking
{
// Accept loop and per-connection frame loop of a Thrift service over a polled
// io_context. Frames are a 4-byte big-endian length and one Thrift binary message.
//
// Handler provides the registry of thrift_asio_connection_management_mixin, a
// thrift_asio_transport::event_handlers part, holds_claim(protocol) (whether a
// connection may stay idle), and two static factories: connection_protocol(transport)
// for a connection's output and frame_protocol(data, size) for decoding one frame.
template <typename Handler, bool unused = false> class thrift_asio_server
{
public:
    using socket_ptr = std::shared_ptr<boost::asio::ip::tcp::socket>;
    using acceptor_ptr = std::shared_ptr<boost::asio::ip::tcp::acceptor>;
    using protocol_ptr = std::shared_ptr<apache::thrift::protocol::TProtocol>;

    // Arms one accept; every completion re-arms it unless the acceptor was closed.
    // The connections of one listener share usage, which their limits cap.
    static void start_accept (boost::asio::io_context& io,
                              acceptor_ptr acceptor,
                              apache::thrift::TProcessor& processor,
                              std::shared_ptr<Handler> handler,
                              const link_limits& limits = {},
                              std::shared_ptr<link_usage> usage = std::make_shared<link_usage>())
    {
        auto socket = std::make_shared<boost::asio::ip::tcp::socket> (io);
        acceptor->async_accept (
            *socket,
            [&io, acceptor, socket, &processor, handler, limits, usage] (const boost::system::error_code& error)
            {
                // A closed acceptor (shutdown, restart) is the normal end of accepting.
                if (error == boost::asio::error::operation_aborted || (error && !acceptor->is_open()))
                    return;
                if (error)
                {
                    // For example no descriptor left: a moment later it may work again.
                    std::size_t held = 0;
                    if (usage->accept_failures.allow (clock::now(), held))
                        std::clog << "Accepting a plug-in failed: " << error.message() << "; trying again in "
                                  << limits.accept_retry_delay.count() << " ms" << left_out (held) << std::endl;
                    retry_accept_later (io, acceptor, processor, handler, limits, usage);
                    return;
                }
                const auto address = remote_address_text (*socket);
                if (handler->session_count() >= limits.max_sessions)
                    refuse (*socket, *usage, address, std::to_string (limits.max_sessions) + " plug-in connections");
                else if (usage->addresses.sessions (address) >= per_address_cap (*socket, limits))
                    refuse (*socket,
                            *usage,
                            address,
                            std::to_string (per_address_cap (*socket, limits)) + " plug-in connections from " +
                                address);
                else
                    serve (io, socket, processor, handler, limits, usage, address);
                start_accept (io, acceptor, processor, handler, limits, usage);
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

private:
    using clock = std::chrono::steady_clock;

    struct connection
    {
        explicit connection (boost::asio::io_context& io_) : io (io_), watchdog (io_), paused (io_) {}

        // What the connection's reads run with, kept here so that a read left for the next
        // poll needs nothing but the connection.
        boost::asio::io_context& io;
        apache::thrift::TProcessor* processor = nullptr;
        std::shared_ptr<Handler> handler;

        socket_ptr socket;
        std::shared_ptr<thrift_asio_transport> transport;
        protocol_ptr output;
        std::string peer;
        std::string address; // the peer's, without its port
        link_limits limits;
        std::shared_ptr<link_usage> usage;

        // The frame being read: its header, then its body as far as it has arrived.
        std::array<uint8_t, 4> header{};
        std::size_t header_filled = 0;
        uint32_t frame_length = 0;
        std::size_t frame_filled = 0;
        std::vector<uint8_t> frame;
        // Bytes of frame counted in usage.
        std::size_t frame_counted = 0;
        // What the last read brought and no frame has taken yet: input[input_begin, input_end).
        std::vector<uint8_t> input;
        std::size_t input_begin = 0;
        std::size_t input_end = 0;
        // Whether the receive of this very completion left the socket empty (see read_input).
        bool drained = false;

        clock::time_point last_frame = clock::now();
        boost::asio::steady_timer watchdog;
        // Waits while the link holds too much output to read more (see link_usage::may_read).
        boost::asio::steady_timer paused;
        bool ended = false;

        bool frame_pending() const { return header_filled > 0 || frame_length > 0; }
        std::size_t buffered() const { return input_end - input_begin; }

        // Moves up to size read bytes to destination; how many it moved.
        std::size_t take_input (uint8_t* destination, std::size_t size)
        {
            const auto count = std::min (size, buffered());
            std::copy_n (input.data() + input_begin, count, destination);
            input_begin += count;
            return count;
        }
    };
    using connection_ptr = std::shared_ptr<connection>;

    // Dispatches one frame with the connection's session current. A frame that cannot be
    // decoded is logged and reported, so the caller ends that connection and no other.
    static boost::system::error_code process_frame (apache::thrift::TProcessor& processor,
                                                    Handler& handler,
                                                    const connection& link,
                                                    const uint8_t* data,
                                                    std::size_t size)
    {
        std::string failure;
        // Thrift would print a line for every such frame and keep the connection.
        const auto type = binary_message_type (data, size);
        if (type && *type != apache::thrift::protocol::T_CALL && *type != apache::thrift::protocol::T_ONEWAY)
        {
            log_closing (link,
                         link_error::unexpected_message_type,
                         [&] (std::ostream& out)
                         { out << "message type " << *type << " is neither a call nor a oneway call"; });
            return make_error_code (link_error::unexpected_message_type);
        }
        handler.before_process (link.output);
        try
        {
            if (!processor.process (Handler::frame_protocol (data, size), link.output, nullptr))
                failure = "not processed";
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
        log_closing (link,
                     link_error::undecodable_frame,
                     [&] (std::ostream& out)
                     { out << "undecodable frame of " << size << " bytes (" << failure << ")"; });
        return make_error_code (link_error::undecodable_frame);
    }

    // Writes why the link closes link: throttled per address and reason (see log_closing).
    static void log_closing (const connection& link, link_error reason, const std::function<void (std::ostream&)>& why)
    {
        networking::log_closing (&link.usage->addresses, link.address, link.peer, reason, why);
    }

    static void serve (boost::asio::io_context& io,
                       socket_ptr socket,
                       apache::thrift::TProcessor& processor,
                       std::shared_ptr<Handler> handler,
                       const link_limits& limits,
                       const std::shared_ptr<link_usage>& usage,
                       const std::string& address)
    {
        std::size_t held = 0;
        if (usage->addresses.may_log (address, peer_addresses::line::connection, clock::now(), held))
            std::clog << "client connected" << left_out (held) << std::endl;
        usage->addresses.opened (address);
        // Forwards are small frames that must leave at once, not wait for the previous ACK.
        boost::system::error_code ignored;
        socket->set_option (boost::asio::ip::tcp::no_delay (true), ignored);
        // Reads are made by hand in completions (see read_input) and must never wait.
        socket->non_blocking (true, ignored);
        if (const auto failure = detect_dead_peer (socket->native_handle(), limits.dead_peer); !failure.empty())
            std::clog << remote_endpoint_text (*socket) << ": " << failure << std::endl;
        auto link = std::make_shared<connection> (io);
        link->processor = &processor;
        link->handler = handler;
        link->socket = socket;
        link->transport = std::make_shared<thrift_asio_transport> (
            socket, static_cast<thrift_asio_transport::event_handlers&> (*handler), limits, usage);
        link->output = Handler::connection_protocol (
            std::make_shared<apache::thrift::transport::TFramedTransport> (link->transport));
        link->peer = remote_endpoint_text (*socket);
        link->address = address;
        link->limits = limits;
        link->usage = usage;
        // A paused connection has no read that closing the socket would cancel.
        link->transport->when_closed (
            [weak = std::weak_ptr<connection> (link)]
            {
                boost::system::error_code ignored;
                if (const auto closing = weak.lock())
                    closing->paused.cancel (ignored);
            });
        handler->on_client_connected (link->output);
        // Watched first: the first read may take and end the connection at once.
        watch (link, handler);
        read_next_frame (io, link, processor, handler);
    }

    static std::size_t per_address_cap (const boost::asio::ip::tcp::socket& socket, const link_limits& limits)
    {
        boost::system::error_code error;
        const auto endpoint = socket.remote_endpoint (error);
        return !error && endpoint.address().is_loopback() ? limits.max_sessions_per_loopback_address
                                                          : limits.max_sessions_per_address;
    }

    static void refuse (boost::asio::ip::tcp::socket& socket,
                        link_usage& usage,
                        const std::string& address,
                        const std::string& what_is_open)
    {
        std::size_t held = 0;
        if (usage.addresses.may_log (address, peer_addresses::line::refusal, clock::now(), held))
            std::clog << "Refusing " << remote_endpoint_text (socket) << ": " << what_is_open << " are open already"
                      << left_out (held) << std::endl;
        boost::system::error_code ignored;
        socket.shutdown (boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close (ignored);
    }

    static void retry_accept_later (boost::asio::io_context& io,
                                    acceptor_ptr acceptor,
                                    apache::thrift::TProcessor& processor,
                                    std::shared_ptr<Handler> handler,
                                    const link_limits& limits,
                                    std::shared_ptr<link_usage> usage)
    {
        // A restart closes the acceptor; the pending retry then ends quietly.
        auto timer = std::make_shared<boost::asio::steady_timer> (io, limits.accept_retry_delay);
        timer->async_wait (
            [&io, timer, acceptor, &processor, handler, limits, usage] (const boost::system::error_code& error)
            {
                if (!error && acceptor->is_open())
                    start_accept (io, acceptor, processor, handler, limits, usage);
            });
    }

    // Starts on the next frame unless the link holds more output than it may; then looks
    // again shortly, so that the senders' sockets (and this connection's buffer) hold the
    // backlog meanwhile.
    static void read_next_frame (boost::asio::io_context& io,
                                 connection_ptr link,
                                 apache::thrift::TProcessor& processor,
                                 std::shared_ptr<Handler> handler)
    {
        if (link->usage->may_read (link->limits, clock::now()))
        {
            take_frame (io, link, processor, handler);
            return;
        }
        link->paused.expires_after (link->limits.paused_read_retry);
        link->paused.async_wait (
            [&io, link, &processor, handler] (const boost::system::error_code& error)
            {
                if (link->ended)
                    return;
                if (error)
                {
                    peer_gone (*link, *handler, error);
                    return;
                }
                resume (io, link, processor, handler);
            });
    }

    // Goes on with a connection that waited without a read pending (paused, or its turn
    // given to the others): a restart closes its socket but has no read to cancel.
    static void resume (boost::asio::io_context& io,
                        const connection_ptr& link,
                        apache::thrift::TProcessor& processor,
                        const std::shared_ptr<Handler>& handler)
    {
        if (link->ended)
            return;
        // Read at once: more may have come since the socket was read empty.
        link->drained = false;
        if (!link->socket->is_open())
        {
            peer_gone (*link, *handler, boost::asio::error::operation_aborted);
            return;
        }
        read_next_frame (io, link, processor, handler);
    }

    // Takes the current frame from the bytes read so far and reads only when they are not
    // enough. Bytes already read never wait for the socket to become readable again: the
    // peer may have sent all it will until it has the reply.
    static void take_frame (boost::asio::io_context& io,
                            const connection_ptr& link,
                            apache::thrift::TProcessor& processor,
                            const std::shared_ptr<Handler>& handler)
    {
        auto& c = *link;
        if (c.header_filled < c.header.size())
        {
            c.header_filled += c.take_input (c.header.data() + c.header_filled, c.header.size() - c.header_filled);
            if (c.header_filled < c.header.size())
            {
                read_input (io, link, processor, handler);
                return;
            }
            const auto length = boost::endian::load_big_u32 (c.header.data());
            if (const auto refused = check_frame_length (length, c.limits))
            {
                log_closing (c,
                             static_cast<link_error> (refused.value()),
                             [&] (std::ostream& out)
                             { out << "frame length " << length << " refused (" << refused.message() << ")"; });
                end_connection (c, *handler, refused);
                return;
            }
            c.frame_length = length;
            c.frame_filled = 0;
        }
        // Most frames arrive whole: they are decoded where they were read.
        if (c.frame_filled == 0 && c.buffered() >= c.frame_length)
        {
            const auto* data = c.input.data() + c.input_begin;
            c.input_begin += c.frame_length;
            frame_complete (io, link, processor, handler, data);
            return;
        }
        while (c.buffered() > 0 && c.frame_filled < c.frame_length)
        {
            if (c.frame_filled == c.frame.size() && !grow_frame (c, *handler))
                return;
            c.frame_filled += c.take_input (c.frame.data() + c.frame_filled, c.frame.size() - c.frame_filled);
        }
        if (c.frame_filled == c.frame_length)
            frame_complete (io, link, processor, handler, c.frame.data());
        else if (c.frame_length - c.frame_filled > input_bytes)
            read_body (io, link, processor, handler);
        else
            read_input (io, link, processor, handler);
    }

    // Reads as much as has arrived, up to the buffer's size: a small frame, or several,
    // cost one receive rather than one for the length and one for the body. The receive
    // runs here, in this completion. A socket that has just given less than the buffer
    // holds is empty: asking it again at once would cost a second, empty receive per frame.
    // It is read again at the next poll where the owner runs the link's reads (see
    // link_usage), or else when the io_context finds it readable.
    static void read_input (boost::asio::io_context& io,
                            const connection_ptr& link,
                            apache::thrift::TProcessor& processor,
                            const std::shared_ptr<Handler>& handler)
    {
        auto& c = *link;
        if (c.input.empty())
            c.input.resize (input_bytes);
        c.input_begin = c.input_end = 0;
        if (std::exchange (c.drained, false))
        {
            // A plug-in that sends steadily has its next frame there by the next poll, which
            // then costs one receive and nothing else.
            if (c.usage->reads_wait_for_poll)
            {
                c.usage->next_poll_reads.push_back ({&read_at_poll, link});
                return;
            }
            wait_readable (io, link, processor, handler);
            return;
        }
        boost::system::error_code error;
        const auto count = c.socket->read_some (boost::asio::buffer (c.input.data(), c.input.size()), error);
        if (error == boost::asio::error::would_block)
        {
            wait_readable (io, link, processor, handler);
            return;
        }
        if (error)
        {
            peer_gone (c, *handler, error);
            return;
        }
        c.input_end = count;
        c.drained = count < c.input.size();
        take_frame (io, link, processor, handler);
    }

    static void read_at_poll (const std::shared_ptr<void>& waiting)
    {
        const auto link = std::static_pointer_cast<connection> (waiting);
        resume (link->io, link, *link->processor, link->handler);
    }

    static void wait_readable (boost::asio::io_context& io,
                               const connection_ptr& link,
                               apache::thrift::TProcessor& processor,
                               const std::shared_ptr<Handler>& handler)
    {
        link->socket->async_wait (boost::asio::ip::tcp::socket::wait_read,
                                  [&io, link, &processor, handler] (const boost::system::error_code& error)
                                  {
                                      if (link->ended)
                                          return;
                                      if (error)
                                      {
                                          peer_gone (*link, *handler, error);
                                          return;
                                      }
                                      read_input (io, link, processor, handler);
                                  });
    }

    // Reads the rest of a large body straight into the frame, in steps: its buffer grows
    // only as the bytes arrive, and all connections' partial frames share one cap.
    static void read_body (boost::asio::io_context& io,
                           const connection_ptr& link,
                           apache::thrift::TProcessor& processor,
                           const std::shared_ptr<Handler>& handler)
    {
        auto& c = *link;
        if (c.frame_filled == c.frame.size() && !grow_frame (c, *handler))
            return;
        c.socket->async_read_some (
            boost::asio::buffer (c.frame.data() + c.frame_filled, c.frame.size() - c.frame_filled),
            [&io, link, &processor, handler] (const boost::system::error_code& error, std::size_t count)
            {
                if (link->ended)
                    return;
                if (error)
                {
                    peer_gone (*link, *handler, error);
                    return;
                }
                link->frame_filled += count;
                link->drained = false;
                take_frame (io, link, processor, handler);
            });
    }

    // Dispatches a whole frame, then goes on to the next. Frames already read wait for the
    // other connections' ready work first, as a new read's completion would.
    static void frame_complete (boost::asio::io_context& io,
                                const connection_ptr& link,
                                apache::thrift::TProcessor& processor,
                                const std::shared_ptr<Handler>& handler,
                                const uint8_t* data)
    {
        auto& c = *link;
        const auto size = c.frame_length;
        c.last_frame = clock::now();
        c.header_filled = 0;
        c.frame_length = 0;
        c.frame_filled = 0;
        const auto failure = process_frame (processor, *handler, c, data, size);
        release_frame (c);
        if (failure)
        {
            end_connection (c, *handler, failure);
            return;
        }
        if (c.ended)
            return;
        // A socket that may hold more is read again at the next turn, after the others.
        if (c.buffered() > 0 || !c.drained)
            boost::asio::post (io, [&io, link, &processor, handler] { resume (io, link, processor, handler); });
        else
            read_next_frame (io, link, processor, handler);
    }

    static bool grow_frame (connection& link, Handler& handler)
    {
        const auto size = std::min<std::size_t> (link.frame_length, link.frame_filled + link.limits.frame_read_step);
        if (size > link.frame.capacity())
        {
            // Doubling keeps a large frame to a few reallocations; never beyond its length.
            const auto capacity = std::min<std::size_t> (link.frame_length, std::max (size, 2 * link.frame.capacity()));
            const auto added = capacity - link.frame_counted;
            if (link.usage->partial_frame_bytes + added > link.limits.max_partial_frame_bytes)
            {
                log_closing (link,
                             link_error::link_memory_full,
                             [&] (std::ostream& out)
                             {
                                 out << "its frame of " << link.frame_length
                                     << " bytes would make the unfinished frames of all plug-ins exceed "
                                     << link.limits.max_partial_frame_bytes << " bytes";
                             });
                release_frame (link, false);
                end_connection (link, handler, make_error_code (link_error::link_memory_full));
                return false;
            }
            link.frame.reserve (capacity);
            link.usage->partial_frame_bytes += link.frame.capacity() - link.frame_counted;
            link.frame_counted = link.frame.capacity();
        }
        link.frame.resize (size);
        return true;
    }

    // Small buffers are kept for the next frame; a large one goes as soon as it is used,
    // and every one goes with its connection, so the shared count returns to zero.
    static void release_frame (connection& link, bool keep_small = true)
    {
        if (!keep_small || link.frame.capacity() > small_frame_bytes)
            std::vector<uint8_t>().swap (link.frame);
        else
            link.frame.clear();
        link.usage->partial_frame_bytes -=
            std::min (link.usage->partial_frame_bytes, link.frame_counted - link.frame.capacity());
        link.frame_counted = link.frame.capacity();
    }

    // Closes a connection that stopped in the middle of a frame, idles without a claim, or
    // whose peer acknowledges nothing any more.
    static void watch (const connection_ptr& link, const std::shared_ptr<Handler>& handler)
    {
        const auto shortest = std::min (link->limits.frame_timeout, link->limits.idle_timeout);
        const auto period = std::clamp (shortest / 5, std::chrono::milliseconds (5), std::chrono::milliseconds (1000));
        link->watchdog.expires_after (period);
        link->watchdog.async_wait (
            [link, handler] (const boost::system::error_code& error)
            {
                if (error || link->ended)
                    return;
                const auto quiet = clock::now() - link->last_frame;
                if (link->frame_pending() && quiet > link->limits.frame_timeout)
                {
                    log_closing (*link,
                                 link_error::frame_timeout,
                                 [&] (std::ostream& out) {
                                     out << "no complete frame for "
                                         << std::chrono::duration_cast<std::chrono::milliseconds> (quiet).count()
                                         << " ms";
                                 });
                    end_connection (*link, *handler, make_error_code (link_error::frame_timeout));
                    return;
                }
                if (stopped_answering (link->socket->native_handle(), link->limits.dead_peer))
                {
                    log_closing (*link,
                                 link_error::peer_not_answering,
                                 [&] (std::ostream& out) {
                                     out << "nothing it was sent was acknowledged for "
                                         << link->limits.dead_peer.unanswered.count() << " ms";
                                 });
                    end_connection (*link, *handler, make_error_code (link_error::peer_not_answering));
                    return;
                }
                if (!link->frame_pending() && quiet > link->limits.idle_timeout && !handler->holds_claim (link->output))
                {
                    log_closing (*link,
                                 link_error::idle_timeout,
                                 [&] (std::ostream& out)
                                 {
                                     out << "idle for "
                                         << std::chrono::duration_cast<std::chrono::milliseconds> (quiet).count()
                                         << " ms without a claim";
                                 });
                    end_connection (*link, *handler, make_error_code (link_error::idle_timeout));
                    return;
                }
                watch (link, handler);
            });
    }

    // A read failed: the peer closed, the connection broke, a restart cancelled the read,
    // or the transport closed itself after a write it had to refuse (and said so).
    static void peer_gone (connection& link, Handler& handler, const boost::system::error_code& error)
    {
        link.ended = true;
        link.usage->addresses.closed (link.address);
        boost::system::error_code ignored;
        link.watchdog.cancel (ignored);
        link.paused.cancel (ignored);
        release_frame (link, false);
        // After the transport closed the socket, a read fails for that reason, not its own.
        const auto failure = link.transport->failure();
        const auto reason = failure ? failure : error;
        std::size_t held = 0;
        if (reason.category() != link_error_category() &&
            link.usage->addresses.may_log (link.address, peer_addresses::line::ending, clock::now(), held))
            std::clog << link.peer << ": " << reason.message() << left_out (held) << std::endl;
        handler.on_client_disconnected (link.output, reason);
    }

    // Ends a connection the link gave up on, exactly as if the peer had gone.
    static void end_connection (connection& link, Handler& handler, const boost::system::error_code& reason)
    {
        link.ended = true;
        link.usage->addresses.closed (link.address);
        boost::system::error_code ignored;
        link.watchdog.cancel (ignored);
        link.paused.cancel (ignored);
        release_frame (link, false);
        try
        {
            link.output->getTransport()->close();
        }
        catch (const std::exception&)
        {
            link.socket->close (ignored);
        }
        handler.on_client_disconnected (link.output, reason);
    }

    static constexpr std::size_t small_frame_bytes = 4096;
    // A connection's read buffer: many small frames at once, and little held per connection.
    static constexpr std::size_t input_bytes = 8192;
};
} // namespace vintrel::networking
