#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "Network/PluginLinkServer.h"

namespace networking::testing
{
// Settings for a link on an ephemeral loopback port whose announcements go to a socket of
// its own, so nothing leaves the machine.
struct Loopback_announcements
{
    boost::asio::io_context context;
    boost::asio::ip::udp::socket socket{context, {boost::asio::ip::make_address_v4 ("127.0.0.1"), 0}};

    LinkSettings link_settings() const
    {
        LinkSettings settings;
        settings.bind_address = "127.0.0.1";
        settings.port = 0;
        settings.announce_group = "127.0.0.1";
        settings.announce_port = socket.local_endpoint().port();
        return settings;
    }
};
} // namespace networking::testing
