#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gen-cpp/OrvanePlugin.h>
#include <gen-cpp/orvane_types.h>

#include <Network/OrvanePluginHandlerBase.h>

// A proxy's end of the plug-in link: its calls to the renderer, and the renderer's calls
// waiting for it. The owner is told of connects and losses on the message thread.
// Message thread.
class Proxy_link
{
public:
    virtual ~Proxy_link() = default;

    // Calls to the renderer; dropped while not connected.
    virtual void apply_source_diff (const zk::orvane::model::SourceDiff& diff) = 0;
    virtual void set_source_subscribe_to_scene_updates (bool subscribe) = 0;

    // A link that can connect at once does so here (and tells the owner); others go on
    // connecting in the background.
    virtual void connect_now() {}
    // Drops what there is and connects anew, to new_host.
    virtual void reconnect (const std::string& new_host) = 0;
    virtual bool is_connected() const = 0;

    // Runs on handler the renderer's calls received since the last time.
    virtual void run_received (zk::orvane::model::OrvanePluginIf& handler) = 0;
};

// Makes the link of one proxy, its owner, to the renderer at host.
using Proxy_link_factory =
    std::function<std::unique_ptr<Proxy_link> (zk::network::OrvanePluginHandlerBase& owner, const std::string& host)>;
