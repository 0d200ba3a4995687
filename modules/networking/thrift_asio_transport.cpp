#include "thrift_asio_transport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ostream>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/system/system_error.hpp>

#include <sys/socket.h>
#include <sys/uio.h>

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

std::string remote_address_text (const boost::asio::ip::tcp::socket& socket)
{
    boost::system::error_code error;
    const auto endpoint = socket.remote_endpoint (error);
    return error ? std::string ("unknown peer") : endpoint.address().to_string();
}

thrift_asio_transport::thrift_asio_transport (socket_ptr socket_,
                                              event_handlers& handler_,
                                              const link_limits& limits_,
                                              std::shared_ptr<link_usage> usage_)
    : TVirtualTransport (std::make_shared<apache::thrift::TConfiguration>()), socket (std::move (socket_)),
      handler (handler_), limits (limits_), usage (std::move (usage_)),
      peer (socket ? remote_endpoint_text (*socket) : "unknown peer"),
      address (socket ? remote_address_text (*socket) : "unknown peer")
{
}

thrift_asio_transport::~thrift_asio_transport()
{
    forget_waiting();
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
    if (!isOpen())
        return;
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
        if (socket == nullptr)
            throw boost::system::system_error (boost::asio::error::not_connected);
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
    // A closed transport has no socket left to send with; it refuses quietly, as its one
    // line was written when it closed.
    if (bytes == nullptr || bytes->empty() || !isOpen() || !admit (*bytes))
        return;
    waiting += bytes->size();
    if (usage != nullptr)
        usage->hold (*bytes);
    write_queue.push_back (std::move (bytes));
    flush_later();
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
    const auto reason = own_cap ? link_error::write_queue_full : link_error::link_memory_full;
    log_closing (usage != nullptr ? &usage->addresses : nullptr,
                 address,
                 peer,
                 reason,
                 [&] (std::ostream& out)
                 {
                     if (own_cap)
                         out << (queued_bytes() + length) << " bytes would wait for a peer that does not read";
                     else
                         out << "the plug-ins' unsent messages would exceed " << limits.max_total_queued_write_bytes
                             << " bytes";
                 });
    failed = make_error_code (reason);
    handler.on_error (failed);
    close();
    return false;
}

void thrift_asio_transport::forget_waiting()
{
    if (usage != nullptr)
        for (const auto& piece : write_queue)
            usage->release (*piece);
    write_queue.clear();
    front_sent = 0;
    waiting = 0;
}

// The flush runs after the completions that are ready already, so that what they queue
// for this peer (the forwards of many plug-ins) leaves by one system call.
void thrift_asio_transport::flush_later()
{
    if (flushing || !isOpen())
        return;
    flushing = true;
    boost::asio::post (socket->get_executor(),
                       [self = shared_from_this()]
                       {
                           self->flushing = false;
                           self->flush();
                       });
}

void thrift_asio_transport::flush()
{
    if (write_queue.empty())
        return;
    if (!isOpen())
    {
        write_failed (boost::asio::error::bad_descriptor);
        return;
    }
    // One step of the poll writes a bounded amount, so that a large backlog takes turns
    // with the other connections.
    constexpr std::size_t pieces_per_call = 1024;
    constexpr int calls_per_step = 4;
    std::array<iovec, pieces_per_call> parts{};
    bool full = false;
    for (int call = 0; call < calls_per_step && !write_queue.empty(); ++call)
    {
        std::size_t count = 0;
        for (auto piece = write_queue.begin(); piece != write_queue.end() && count < parts.size(); ++piece, ++count)
        {
            const std::size_t skip = count == 0 ? front_sent : 0;
            parts[count].iov_base = const_cast<char*> ((*piece)->data() + skip);
            parts[count].iov_len = (*piece)->size() - skip;
        }
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = count;
        const auto sent = ::sendmsg (socket->native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            full = true;
            break;
        }
        if (sent < 0)
        {
            write_failed (boost::system::error_code (errno, boost::system::system_category()));
            return;
        }
        taken (static_cast<std::size_t> (sent));
    }
    if (write_queue.empty())
        return;
    // Only a socket that refused bytes reports when it takes more again.
    if (!full)
    {
        flush_later();
        return;
    }
    // The socket is full: go on once it takes more. Closing cancels the wait.
    flushing = true;
    socket->async_wait (boost::asio::ip::tcp::socket::wait_write,
                        [self = shared_from_this()] (const boost::system::error_code& error)
                        {
                            self->flushing = false;
                            if (error)
                            {
                                if (!self->write_queue.empty() || self->isOpen())
                                    self->write_failed (error);
                                return;
                            }
                            self->flush();
                        });
}

// Drops the pieces the socket took in full from the queue.
void thrift_asio_transport::taken (std::size_t count)
{
    waiting -= std::min (waiting, count);
    while (count > 0 && !write_queue.empty())
    {
        const auto& front = *write_queue.front();
        const auto left = front.size() - front_sent;
        if (count < left)
        {
            front_sent += count;
            return;
        }
        count -= left;
        front_sent = 0;
        if (usage != nullptr)
            usage->release (front);
        write_queue.pop_front();
    }
}

void thrift_asio_transport::write_failed (const boost::system::error_code& error)
{
    if (!failed)
        failed = error;
    handler.on_error (error);
    close();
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
    // Whoever still holds the transport (a session, a completion) must not hold the socket
    // beyond the io_context it belongs to.
    socket = nullptr;
    handler.on_disconnected();
    received.clear();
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
