/*
 * Sends a small UDP datagram naming a service, its host and its port to a group address, again and
 * again. The constructor starts the first send; each completed send arms a timer, and the timer
 * starts the next send, so at most one send is pending at a time. All of it runs on the caller's
 * io_context, which must be polled for the cycle to go on. The announcer holds the only lasting
 * reference to the shared state, so destroying it ends the cycle.
 */
#include "service_announcer.h"

#include <array>
#include <iostream>

#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

namespace vintrel::networking
{
// Completions hold the state weakly: after the announcer is gone they do nothing,
// even when the io_context is polled later.
struct service_announcer::state : std::enable_shared_from_this<service_announcer::state>
{
    state (boost::asio::io_context& io,
           boost::asio::ip::udp::endpoint destination_,
           std::string service_name_,
           unsigned short port_,
           std::chrono::milliseconds interval_)
        : destination (destination_), socket (io), timer (io), service_name (std::move (service_name_)), port (port_),
          interval (interval_)
    {
    }

    void write_message();
    void handle_send_to (const boost::system::error_code& error);
    void report_send_error (const boost::system::error_code& error);

    boost::asio::ip::udp::endpoint destination;
    boost::asio::ip::udp::socket socket;
    boost::asio::steady_timer timer;
    // The pending send reads from this string without copying it, so it may change only once that
    // send has completed.
    std::string message;
    std::string service_name;
    unsigned short port;
    std::chrono::milliseconds interval;
    // A network that stays down would otherwise log the same line every second.
    boost::system::error_code last_reported_error;
};

namespace
{
    boost::asio::ip::address parse_group (const std::string& group)
    {
        boost::system::error_code error;
        auto address = boost::asio::ip::make_address_v6 (group, error);
        if (!error)
            return address;
        return boost::asio::ip::make_address_v4 (group); // throws when neither
    }

    std::string host_name (boost::system::error_code& error)
    {
        // Zero-filled and passed one byte short, so the name is terminated even if gethostname
        // cuts it off.
        std::array<char, 1024> buffer{};
        if (::gethostname (buffer.data(), buffer.size() - 1) != 0)
        {
            error.assign (errno, boost::system::system_category());
            return {};
        }
        return buffer.data();
    }
} // namespace

service_announcer::service_announcer (boost::asio::io_context& io,
                                      std::string service_name,
                                      unsigned short port,
                                      const std::string& group,
                                      unsigned short group_port,
                                      std::chrono::milliseconds interval)
{
    const boost::asio::ip::udp::endpoint destination (parse_group (group), group_port);
    // The state must already be owned by a shared_ptr before write_message runs, because that
    // calls shared_from_this. This is why the first send is not started in the state's own
    // constructor.
    shared = std::make_shared<state> (io, destination, std::move (service_name), port, interval);

    boost::system::error_code error;
    // Opened for the destination's protocol, so the socket's address family matches the parsed
    // group.
    shared->socket.open (destination.protocol(), error);
    if (error)
        throw boost::system::system_error (error, "open");

    write_message();
}

service_announcer::~service_announcer()
{
    // Errors are ignored, as a destructor has nobody to report them to. A completion already
    // queued can still run after the cancel, and then finds the weak pointer expired.
    boost::system::error_code ignored;
    shared->timer.cancel (ignored);
    shared->socket.close (ignored);
}

void service_announcer::write_message()
{
    shared->write_message();
}

std::string service_announcer::message() const
{
    return shared->message;
}

void service_announcer::state::write_message()
{
    boost::system::error_code error;
    // Asked anew for each announcement, so a changed host name shows in the next one. On failure
    // the host part stays empty and the message is sent all the same.
    const auto host = host_name (error);
    if (error)
        std::cerr << error.message() << std::endl;

    // For example, service "synth" on host "studio" with port 9000 gives "synth:studio:9000".
    message = service_name + ":" + host + ":" + std::to_string (port);

    std::weak_ptr<state> weak = shared_from_this();
    socket.async_send_to (boost::asio::buffer (message),
                          destination,
                          [weak] (const boost::system::error_code& send_error, std::size_t)
                          {
                              if (auto self = weak.lock())
                                  self->handle_send_to (send_error);
                          });
}

void service_announcer::state::handle_send_to (const boost::system::error_code& error)
{
    // An aborted send means the socket was closed, so no further timer is armed.
    if (error == boost::asio::error::operation_aborted)
        return;
    // A network without a route now may have one in a second: keep the schedule.
    if (error)
        report_send_error (error);
    else
        last_reported_error = {};

    // The interval runs from the end of the send rather than its start, so the period is slightly
    // longer than interval.
    timer.expires_after (interval);
    std::weak_ptr<state> weak = shared_from_this();
    timer.async_wait (
        [weak] (const boost::system::error_code& wait_error)
        {
            auto self = weak.lock();
            if (!self || wait_error == boost::asio::error::operation_aborted)
                return;
            if (wait_error)
            {
                std::cerr << wait_error.message() << std::endl;
                return;
            }
            self->write_message();
        });
}

void service_announcer::state::report_send_error (const boost::system::error_code& error)
{
    // Only a change of error is logged. Two equal failures in a row give one line, but a success
    // between them clears the memory and the second is logged again.
    if (error == last_reported_error)
        return;
    last_reported_error = error;
    std::cerr << "Service announcement to " << destination << " failed: " << error.message() << std::endl;
}
} // namespace vintrel::networking
