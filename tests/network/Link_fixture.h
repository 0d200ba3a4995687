#pragma once

#include <cstddef>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "Network/PluginLinkServer.h"
#include "Plugin_peer.h"
#include "Source_table_host.h"
#include "common/Log_capture.h"

namespace networking::testing
{
// A link on an ephemeral loopback port over the test host; announcements go to a
// loopback socket of the fixture, so nothing leaves the machine.
class Link_fixture : public ::testing::Test
{
protected:
    void start (std::size_t input_channels = 256, vintrel::networking::link_limits limits = {}, unsigned short port = 0)
    {
        host = std::make_shared<Source_table_host> (input_channels);
        LinkSettings settings;
        settings.bind_address = bind_address;
        settings.port = port;
        settings.announce_group = "127.0.0.1";
        settings.announce_port = announcements.local_endpoint().port();
        settings.limits = limits;
        server = std::make_unique<PluginLinkServer> (
            host, settings, [this] (const std::string& m) { notices.push_back (m); });
        ASSERT_TRUE (server->restart_listener());
    }

    void TearDown() override
    {
        peers.clear();
        server.reset();
    }

    unsigned short port() const { return server->listening_port(); }

    bool pump (const std::function<bool()>& done)
    {
        return pump_until ([this] { server->poll(); }, done);
    }

    // A connected plug-in whose session exists.
    Plugin_peer& connect (bool read = true)
    {
        const auto before = host->session_count();
        peers.push_back (std::make_unique<Plugin_peer> (port(), read));
        EXPECT_TRUE (pump ([&] { return host->session_count() == before + 1; }));
        return *peers.back();
    }

    bool wait_calls (const Plugin_peer& peer, std::size_t count)
    {
        return pump ([&] { return peer.call_count() >= count; });
    }

    // Where the link listens: loopback unless a case reaches it from another host.
    std::string bind_address = "127.0.0.1";
    boost::asio::io_context announcement_context;
    boost::asio::ip::udp::socket announcements{
        announcement_context, boost::asio::ip::udp::endpoint (boost::asio::ip::make_address_v4 ("127.0.0.1"), 0)};
    std::shared_ptr<Source_table_host> host;
    std::vector<std::string> notices;
    std::unique_ptr<PluginLinkServer> server;
    std::vector<std::unique_ptr<Plugin_peer>> peers;
};
} // namespace networking::testing
