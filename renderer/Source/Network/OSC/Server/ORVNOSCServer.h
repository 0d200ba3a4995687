#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <juce_osc/juce_osc.h>

#include "Network/OSC/Server/Osc_server_host.h"
#include "Network/OSC/Server/Preset_list_cache.h"
#include "Network/OSC/Server/Reply_budget.h"
#include "Network/OSC/Sources/OSC2ORVNProxySourceCollection.h"
#include "Network/OSC/Sources/Proxy_source_host.h"
#include "orvn_math/Transform.h"
#include "orvn_osc/OSCLogger.h"
#include "orvn_osc/OSCMessageEncoder.h"
#include "orvn_osc/OSCReceiver.h"
#include "orvn_osc/Osc_address_table.h"
#include "zk_utils/Log_throttle.h"

// Where the OSC server listens. The defaults are the program's own.
struct Osc_server_settings
{
    std::string bind_address = "0.0.0.0";
    int port = 1528;
    // What each sender may draw in replies; load measurements lift it.
    Reply_budget::Limits reply_limits{};
};

// The renderer's OSC control surface: one UDP socket that reads the "/orvn/" commands and
// requests and sends every reply back to the address and port its request came from.
// Handlers run on the message thread.
class ORVNOSCServer : private juce::AsyncUpdater
{
public:
    using Source = zk::orvane::model::Source;
    using Listener = orvn::OSCReceiver::ListenerWithOSCAddress<orvn::OSCReceiver::MessageLoopCallback>;

    // `host` is where the proxy sources find the plug-in link, not where this listens.
    ORVNOSCServer (Osc_server_host& renderer,
                   Proxy_source_host& proxy_host,
                   OSCLogger& logger,
                   const std::string& host,
                   Osc_server_settings settings = {});
    ~ORVNOSCServer();

    // Releases the UDP port for another process; nothing is received any more.
    void shutdown_socket();
    // Binds the port again after shutdown_socket (or a failed bind); true when bound.
    bool open_socket();

    // The UDP port the server is bound to; 0 while it is not.
    int listening_port() const;
    // The socket's receive buffer as the kernel granted it; 0 while it is not bound.
    int receive_buffer_bytes() const;

    // Handles one datagram at once, as if it had come from ip:port. Message thread; for
    // tests and fuzzing.
    void handle_datagram (const char* data, int size, const juce::String& ip, int port)
    {
        receiver.deliverNow (data, size, ip, port);
    }

    // The 20 ms pass over the OSC proxy sources (the scene page's timer runs it).
    void pump_proxies() { proxySources.pump(); }

    // Any thread, the audio thread included: never allocate or block. The proxies from
    // `first` on take the given states at the next pump.
    void setSources (const std::vector<Source>& sources, int first) noexcept;
    // Any thread: fills `out` with the proxies' desired states, what was set since the
    // last pump included; allocates nothing when `out` has room (see copy_sources).
    void getSources (std::vector<Source>& out) const noexcept;

    static constexpr float max_gain = 15.848933f;
    // The largest UDP payload over IPv4.
    static constexpr std::size_t max_datagram_bytes = 65507;

private:
    struct Handler : Listener
    {
        using Fn = void (ORVNOSCServer::*) (const juce::OSCMessage&, const juce::String&, int);
        Handler (ORVNOSCServer& server, Fn fn) : server (server), fn (fn) {}
        void oscMessageReceived (const juce::OSCMessage& message,
                                 const orvn::OSCReceiver::Packet_origin& origin) override
        {
            const juce::ScopedValueSetter<juce::String> answer_from (server.reply_source, origin.localIP);
            (server.*fn) (message, origin.senderIP, origin.senderPort);
        }
        ORVNOSCServer& server;
        Fn fn;
    };
    // The member that handles a row of the address table; null for the rows that are not
    // the server's own (the proxy sources register those).
    static Handler::Fn function_of (orvn::Osc_handler handler);

    // Commands.
    void onPreset (const juce::OSCMessage&, const juce::String&, int);
    void onMasterGain (const juce::OSCMessage&, const juce::String&, int);
    void onMasterMute (const juce::OSCMessage&, const juce::String&, int);
    void onGlobalTransform (const juce::OSCMessage&, const juce::String&, int);
    void onReferencePoint (const juce::OSCMessage&, const juce::String&, int);
    void onSourceCount (const juce::OSCMessage&, const juce::String&, int);
    void onPlayer (const juce::OSCMessage&, const juce::String&, int);

    // Requests.
    void onGetPlayerState (const juce::OSCMessage&, const juce::String&, int);
    void onGetScene (const juce::OSCMessage&, const juce::String&, int);
    void onGetPresetList (const juce::OSCMessage&, const juce::String&, int);
    void onGetMasterGain (const juce::OSCMessage&, const juce::String&, int);
    void onGetMasterMute (const juce::OSCMessage&, const juce::String&, int);
    void onPing (const juce::OSCMessage&, const juce::String&, int);

    // Argument checks: each logs the line for a message it refuses.
    bool has_one (const juce::OSCMessage& message, char tag, const char* ending = "");
    bool is_finite (const juce::OSCMessage& message);

    // False (and nothing is built) while the sender is over its reply budget.
    bool may_reply (const juce::String& ip, int port);
    void reply (const juce::OSCMessage& message, const juce::String& ip, int port);
    void reply (const orvn::OSCMessageWriter& message, const juce::String& ip, int port);
    // Sends what `encoded` holds, when it fits a datagram and the budget.
    void send_encoded (bool whole, const juce::String& address, const juce::String& ip, int port);
    void note_over_budget (const juce::String& sender);

    double now_seconds() const;
    // Shows a bind failure once the processor that owns this server is complete.
    void handleAsyncUpdate() override;

public:
    Osc_server_host& renderer;
    OSCLogger& logger;

private:
    Osc_server_settings settings;

    std::vector<std::unique_ptr<Handler>> handlers;
    std::unique_ptr<juce::DatagramSocket> socket;
    juce::String pending_alert;
    std::vector<char> encoded; // message thread only
    // The local address the request being handled reached, which its reply leaves from;
    // empty outside a handler and for datagrams handed over by hand. Message thread.
    juce::String reply_source;
    orvn::OSCReceiver receiver;

    Reply_budget budget;
    Preset_list_cache preset_list;
    std::uint64_t dropped_replies = 0;
    zk::Log_throttle drop_report_limit;
    std::uint64_t unsent_replies = 0;
    zk::Log_throttle unsent_report_limit;
    // Remotes told that a player state held only the first entries of the playlist.
    std::set<std::string> told_first_entries;

public:
    // Declared after the receiver: it registers on it, and goes before it.
    OSC2ORVNProxySourceCollection proxySources;
    // Shown and edited by the scene page too. Message thread.
    Transform globalTransform;
};
