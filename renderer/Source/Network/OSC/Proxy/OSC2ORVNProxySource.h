#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <Network/NetworkClientThread.h>
#include <Network/OrvanePluginHandlerBase.h>
#include <gen-cpp/OrvanePlugin.h>
#include <juce_core/juce_core.h>

#include "Network/OSC/Proxy/Proxy_link.h"
#include "Network/OSC/Proxy/Reconnect_log.h"
#include "orvn_osc/OSCLogger.h"
#include "zk_utils/Once_per_text.h"

// An OSC-driven source as a virtual plug-in inside the renderer: it connects to the
// renderer's own plug-in link (in the renderer, a session without a socket), claims the channel of its desired state
// and sends every change of that state as a source diff, so OSC goes through the same claim and broadcast rules as DAW
// plug-ins. A refused claim goes again only when the channel may have come free: see claim_due. Message thread, under
// the proxy collection's lock.
class OSC2ORVNProxySource : public zk::network::OrvanePluginHandlerBase, public zk::orvane::model::OrvanePluginIf
{
public:
    using Source = zk::orvane::model::Source;
    using Port_provider = zk::network::NetworkClientThread::Port_provider;
    // The renderer's audio inputs as its plug-in link counts them, asked on the message thread.
    using Input_count = std::function<int()>;

    // How often a refused claim goes again while nothing says when the channel comes free.
    static constexpr auto claim_retry_interval = std::chrono::seconds (2);

    // Proxies of one collection share its reconnect_log; a proxy alone gets its own.
    // Without a link factory the proxy connects over TCP to host and port. Without the
    // renderer's input count a claim refused for want of inputs is retried as any other.
    OSC2ORVNProxySource (
        OSCLogger& logger,
        const std::string& host,
        Port_provider port = [] { return zk::network::NetworkClientThread::default_port; },
        std::shared_ptr<Reconnect_log> reconnect_log = nullptr,
        Proxy_link_factory make_link = nullptr,
        Input_count inputs = nullptr);
    ~OSC2ORVNProxySource() override;

    // The pump, every 20 ms: connects (at most once a second), runs the renderer's
    // answers and sends what changed in desired since the last send.
    void update();

    void on_connected() override;
    void on_disconnected() override;
    void post_error (const std::string& message) override;

    void post_set_source_channel_result (const zk::orvane::model::Set_source_channel_result::type result) override;
    void post_source_states (const std::vector<Source>& sources) override;
    void apply_source_diff (const zk::orvane::model::SourceDiff& diff) override;
    void drag_begin (const int32_t channel) override;
    void source_dragged (const int32_t channel, const zk::orvane::model::Position& position) override;
    void drag_end (const int32_t channel) override;

    OSCLogger& logger;
    std::unique_ptr<Proxy_link> link;
    std::string host;
    bool connected = false;
    bool channel_claimed = false;
    // What the source should be; its channel is the input channel to claim.
    Source desired;
    // What the renderer was last told.
    Source last_sent;
    std::chrono::steady_clock::time_point last_update{};

private:
    void log (const juce::String& text);
    // Whether a refused claim goes again now: the desired channel changed; or the claim was
    // beyond the renderer's inputs and they changed since; or, when another plug-in held the
    // channel (nothing tells when it lets go), claim_retry_interval has passed.
    bool claim_due (std::chrono::steady_clock::time_point now) const;

    Port_provider port;
    std::shared_ptr<Reconnect_log> reconnect_log;
    Proxy_link_factory make_link;
    Input_count inputs;
    bool refused = false;
    // A refused claim waiting to go again, since when, and the renderer's inputs when it
    // went (-1: not known).
    bool claim_waiting = false;
    std::chrono::steady_clock::time_point refused_at{};
    int inputs_at_claim = -1;
    // While away or refused, each text is logged once: reconnects and claims go again and
    // would otherwise fill the short OSC log with the same lines.
    zk::Once_per_text quiet_texts;
};
