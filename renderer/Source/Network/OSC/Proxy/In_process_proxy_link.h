#pragma once

#include <functional>
#include <memory>
#include <string>

#include <thrift/protocol/TProtocol.h>

#include "Network/OSC/Proxy/Proxy_link.h"
#include "Network/OrvaneRendererHandler.h"

class In_process_transport;

// The link of a proxy inside the renderer: a session of the renderer's own handler, as a
// plug-in connected over TCP has, so the same claim, forwarding and drag rules apply, but
// its calls are made directly and what the renderer sends it is decoded from memory. No
// socket, no writer thread, no frame read on each side per change. It connects only
// while the renderer's link is open, and the session goes when the link closes its
// sessions (a device restart, a relaunch). The handler outlives the link, or closes its
// sessions first. Message thread.
class In_process_proxy_link : public Proxy_link
{
public:
    using Link_open = std::function<bool()>;

    In_process_proxy_link (networking::OrvaneRendererHandler& renderer,
                           zk::network::OrvanePluginHandlerBase& owner,
                           const std::string& host,
                           Link_open link_open);
    ~In_process_proxy_link() override;

    In_process_proxy_link (const In_process_proxy_link&) = delete;
    In_process_proxy_link& operator= (const In_process_proxy_link&) = delete;

    void apply_source_diff (const zk::orvane::model::SourceDiff& diff) override;
    void set_source_subscribe_to_scene_updates (bool subscribe) override;
    void connect_now() override;
    void reconnect (const std::string& new_host) override;
    bool is_connected() const override;
    void run_received (zk::orvane::model::OrvanePluginIf& handler) override;

    // What every such session calls itself in the renderer's lines.
    static constexpr const char* origin = "OSC source";

private:
    // Runs call as the renderer runs a received frame: with this session as the current one.
    template <typename Call> void call_renderer (Call call);
    void end_session();

    networking::OrvaneRendererHandler& renderer;
    zk::network::OrvanePluginHandlerBase& owner;
    // Named in the owner's lines as a connection over TCP names it.
    std::string host;
    Link_open link_open;
    std::shared_ptr<In_process_transport> received;
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
    bool registered = false;
};
