#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

namespace vintrel::networking
{
// Tells plug-ins on the local network where the link is: every second one UDP datagram
// "service:host name:port" to a multicast group. Runs on the io_context's polls.
class service_announcer
{
public:
    static constexpr const char* default_group = "239.255.0.1";
    static constexpr unsigned short default_group_port = 30001;

    // Sends the first announcement at once. Throws boost::system::system_error when the
    // group address cannot be parsed or the socket cannot be opened ("open").
    service_announcer (boost::asio::io_context& io,
                       std::string service_name,
                       unsigned short port,
                       const std::string& group = default_group,
                       unsigned short group_port = default_group_port,
                       std::chrono::milliseconds interval = std::chrono::seconds (1));
    ~service_announcer();

    service_announcer (const service_announcer&) = delete;
    service_announcer& operator= (const service_announcer&) = delete;

    // Composes and sends one announcement.
    void write_message();

    // The text of the last datagram.
    std::string message() const;

private:
    struct state;
    std::shared_ptr<state> shared;
};
} // namespace vintrel::networking
