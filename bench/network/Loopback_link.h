// The plug-in link of the OSC proxy benchmarks: a renderer link server on loopback with
// an ephemeral port and announcements sent nowhere, and one plug-in subscribed to every
// scene update, which hears the forwards the benchmark measures.
#pragma once

#include <memory>
#include <string>

#include "Network/PluginLinkServer.h"
#include "Plugin_peer.h"
#include "orvn_osc/OSCLogger.h"

namespace bench
{
class Quiet_logger : public OSCLogger
{
public:
    using OSCLogger::log;
    void log (const std::string&) override {}
};

inline networking::LinkSettings loopback_link_settings()
{
    networking::LinkSettings settings;
    settings.bind_address = "127.0.0.1";
    settings.port = 0;
    settings.announce_group = "127.0.0.1";
    settings.announce_port = 9; // discard port on loopback: the announcements go nowhere
    return settings;
}

struct Loopback_link
{
    explicit Loopback_link (std::shared_ptr<networking::OrvaneRendererHandler> host)
        : server (std::move (host), loopback_link_settings()), listener (listening_port_of (server))
    {
        listener.renderer().set_source_subscribe_to_scene_updates (true);
    }

    networking::PluginLinkServer server;
    networking::testing::Plugin_peer listener;

private:
    static unsigned short listening_port_of (networking::PluginLinkServer& started)
    {
        started.restart_listener();
        return started.listening_port();
    }
};
} // namespace bench
