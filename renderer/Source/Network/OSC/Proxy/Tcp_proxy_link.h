#pragma once

#include <memory>
#include <string>

#include <Network/NetworkClientThread.h>

#include "Network/OSC/Proxy/Proxy_link.h"

// The link over a loop-back TCP connection to the renderer's listener, as a DAW plug-in
// has it: for a proxy outside the renderer's own process.
class Tcp_proxy_link : public Proxy_link
{
public:
    Tcp_proxy_link (zk::network::OrvanePluginHandlerBase& owner,
                    const std::string& host,
                    zk::network::NetworkClientThread::Port_provider port);

    void apply_source_diff (const zk::orvane::model::SourceDiff& diff) override;
    void set_source_subscribe_to_scene_updates (bool subscribe) override;
    void reconnect (const std::string& new_host) override;
    bool is_connected() const override;
    void run_received (zk::orvane::model::OrvanePluginIf& handler) override;

    std::shared_ptr<zk::network::NetworkClientThread> client_thread;
};
