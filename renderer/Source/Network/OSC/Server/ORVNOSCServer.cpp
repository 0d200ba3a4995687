/*
 * Connects OSC addresses to member functions, owns the UDP socket and sends what the request
 * handlers answer. A datagram goes from `receiver` to a Handler, which calls its member with the
 * sender's address and port. A request first asks may_reply, then encodes its answer into
 * `encoded`, and send_encoded charges the byte budget and sends it. `encoded` and `reply_source`
 * are shared by all replies, so one reply must be sent before the next is encoded. Replies that
 * are lost or over budget are counted and logged at a limited rate.
 */
#include "Network/OSC/Server/ORVNOSCServer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <string_view>
#include <utility>

#include "orvn_osc/OSCMessageEncoder.h"
#include "orvn_osc/Receive_buffer.h"
#include "orvn_osc/Reply_source.h"
#include "orvn_osc/checkOSCType.h"

ORVNOSCServer::Handler::Fn ORVNOSCServer::function_of (orvn::Osc_handler handler)
{
    using enum orvn::Osc_handler;
    switch (handler)
    {
    case load_preset:
        return &ORVNOSCServer::onPreset;
    case master_gain:
        return &ORVNOSCServer::onMasterGain;
    case master_mute:
        return &ORVNOSCServer::onMasterMute;
    case global_transform:
        return &ORVNOSCServer::onGlobalTransform;
    case reference_point:
        return &ORVNOSCServer::onReferencePoint;
    case osc_source_count:
        return &ORVNOSCServer::onSourceCount;
    case get_player_state:
        return &ORVNOSCServer::onGetPlayerState;
    case get_scene:
        return &ORVNOSCServer::onGetScene;
    case get_preset_list:
        return &ORVNOSCServer::onGetPresetList;
    case get_master_gain:
        return &ORVNOSCServer::onGetMasterGain;
    case get_master_mute:
        return &ORVNOSCServer::onGetMasterMute;
    case ping:
        return &ORVNOSCServer::onPing;
    // The player rows share one member, which matches the message's address against the table
    // again to learn which of them was meant.
    case player_play:
    case player_pause:
    case player_stop:
    case player_next_track:
    case player_previous_track:
    case player_track:
    case player_scrub_start:
    case player_seek:
    case player_scrub_end:
    case player_random:
    case player_repeat:
    case player_ltc_sync:
    case player_ltc_sync_channel:
        return &ORVNOSCServer::onPlayer;
    default:
        return nullptr;
    }
}

ORVNOSCServer::ORVNOSCServer (Osc_server_host& renderer_,
                              Proxy_source_host& proxy_host,
                              OSCLogger& logger_,
                              const std::string& host,
                              Osc_server_settings settings_)
    : renderer (renderer_), logger (logger_), settings (std::move (settings_)), budget (settings.reply_limits),
      proxySources (proxy_host, logger_, host, receiver)
{
    // One receiver per name in the table, registered for each of its addresses in table order.
    std::map<std::string_view, Handler*> receivers;
    for (const auto& row : orvn::osc_address_table())
    {
        // Rows without a member are skipped before the map is touched, so they leave no null entry
        // behind.
        const auto function = function_of (row.handler);
        if (function == nullptr)
            continue;
        // Indexing with a new name creates a null pointer, which marks the first row of that
        // receiver. Later rows reuse its Handler, and with it the function chosen for the first
        // row, so rows that share a receiver name must share a function.
        auto& handler = receivers[row.receiver];
        if (handler == nullptr)
        {
            // Each Handler is allocated by itself, so the raw pointers kept by the map and the
            // receiver stay valid when the vector grows.
            handlers.push_back (std::make_unique<Handler> (*this, function));
            handler = handlers.back().get();
        }
        receiver.addListener (handler, juce::OSCAddress (row.address));
    }

    // Comes last, so that every listener is registered before the first datagram can arrive.
    open_socket();
}

ORVNOSCServer::~ORVNOSCServer()
{
    // The receiver thread calls into the proxy sources' format-error handler: it stops
    // before they go.
    receiver.disconnect();
    // A bind failure may still have an update queued; without this it could call handleAsyncUpdate
    // on a destroyed server.
    cancelPendingUpdate();
}

bool ORVNOSCServer::open_socket()
{
    // An open socket is kept, so a repeated call neither binds again nor disturbs the receiver.
    if (socket != nullptr)
        return true;
    auto opened = std::make_unique<juce::DatagramSocket> (false);
    // JUCE makes every socket reusable: a second instance could then bind the same port
    // and take a share of its datagrams.
    bool bound = opened->getRawSocketHandle() >= 0;
    // When the system gave no socket the handle is negative: set-up and bind are skipped and the
    // failure is reported below.
    if (bound)
    {
        // Must come before bindToPort, since the reuse option takes effect at the moment of
        // binding.
        opened->setEnablePortReuse (false);
        enlarge_receive_buffer (*opened);
        report_arrival_address (*opened);
        bound = opened->bindToPort (settings.port, settings.bind_address);
    }
    if (!bound)
    {
        // Copied into a string before anything is printed or logged, because those calls may
        // change errno.
        const auto reason = juce::String (std::strerror (errno));
        const auto where = juce::String (settings.bind_address) + ":" + juce::String (settings.port);
        std::clog << "OSC server: cannot bind UDP " << where << ": " << reason << "; OSC control is off." << std::endl;
        logger.log ("OSC server: cannot bind UDP " + where + " (" + reason + "); OSC control is off");
        // Kept for handleAsyncUpdate rather than shown here: the constructor also comes through
        // this path.
        pending_alert = juce::translate ("OSC control is off: UDP port ") + juce::String (settings.port) +
                        juce::translate (" could not be opened (") + reason +
                        juce::translate ("). Is another instance running?");
        triggerAsyncUpdate();
        return false;
    }
    // Stored first, because the receiver goes on using this very socket object after
    // connectToSocket returns.
    socket = std::move (opened);
    receiver.connectToSocket (*socket);
    return true;
}

void ORVNOSCServer::shutdown_socket()
{
    // The receiver lets go of the socket before it is shut down and destroyed, so its thread
    // cannot read from a dead object. The listeners stay registered, which lets open_socket resume
    // with no further set-up.
    receiver.disconnect();
    if (socket != nullptr)
        socket->shutdown();
    socket.reset();
}

int ORVNOSCServer::listening_port() const
{
    // JUCE gives -1 for a socket with no bound port; that becomes 0 as well.
    return socket != nullptr ? std::max (0, socket->getBoundPort()) : 0;
}

int ORVNOSCServer::receive_buffer_bytes() const
{
    // The leading :: selects the free function; without it the name would mean this member.
    return socket != nullptr ? ::receive_buffer_bytes (*socket) : 0;
}

void ORVNOSCServer::handleAsyncUpdate()
{
    // The exchange empties the text before the host is called, so one failure is shown once.
    if (pending_alert.isNotEmpty())
        renderer.osc_alert (std::exchange (pending_alert, {}));
}

void ORVNOSCServer::setSources (const std::vector<Source>& sources, int first) noexcept
{
    proxySources.post_sources (sources, first);
}

void ORVNOSCServer::getSources (std::vector<Source>& out) const noexcept
{
    proxySources.copy_sources (out);
}

double ORVNOSCServer::now_seconds() const
{
    // A counter running since start-up, not the time of day, so clock changes do not disturb the
    // budget. 2500 ms gives 2.5.
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

bool ORVNOSCServer::has_one (const juce::OSCMessage& message, char tag, const char* ending)
{
    // The size is tested first, so an empty message is refused without reading an argument.
    if (message.size() == 1 && message[0].getType() == tag)
        return true;
    logger.log ("invalid osc message @ " + message.getAddressPattern().toString() + " : format is '" +
                juce::String::charToString (static_cast<juce::juce_wchar> (tag)) + "'" + ending);
    return false;
}

bool ORVNOSCServer::is_finite (const juce::OSCMessage& message)
{
    return checkFiniteArguments (message, logger);
}

bool ORVNOSCServer::may_reply (const juce::String& ip, int port)
{
    if (socket == nullptr)
        return false;
    // Charges one reply to the sender. The size is not known yet, so the bytes are charged later,
    // in send_encoded.
    if (budget.take_reply (ip.toStdString(), port, now_seconds()))
        return true;
    note_over_budget (ip + ":" + juce::String (port));
    return false;
}

void ORVNOSCServer::reply (const juce::OSCMessage& message, const juce::String& ip, int port)
{
    if (socket == nullptr)
        return;
    // When encoding fails, `whole` is false and send_encoded counts the reply as lost instead of
    // sending part of it.
    const bool whole = orvn::encodeOSCMessage (message, encoded);
    send_encoded (whole, message.getAddressPattern().toString(), ip, port);
}

void ORVNOSCServer::reply (const orvn::OSCMessageWriter& message, const juce::String& ip, int port)
{
    if (socket == nullptr)
        return;
    message.finish (encoded);
    send_encoded (true, message.address, ip, port);
}

void ORVNOSCServer::send_encoded (bool whole, const juce::String& address, const juce::String& ip, int port)
{
    // A reply too large for a datagram is never charged for bytes, as it is not sent.
    if (whole && encoded.size() <= max_datagram_bytes)
    {
        // A refusal here counts as dropped over budget, not as unsent, so the two log lines stay
        // distinct.
        if (!budget.take_bytes (ip.toStdString(), port, encoded.size(), now_seconds()))
        {
            note_over_budget (ip + ":" + juce::String (port));
            return;
        }
        const auto size = static_cast<int> (encoded.size());
        // A failed or short send falls through to the loss report below.
        if (send_from (*socket, reply_source, ip, port, encoded.data(), size) == size)
            return;
    }
    // Lost either way; the log says so, at most once a second, however many follow.
    ++unsent_replies;
    if (!unsent_report_limit.allow (zk::Log_throttle::clock::now()))
        return;
    logger.log ("OSC reply " + address + " to " + ip + ":" + juce::String (port) + " could not be sent (" +
                juce::String (encoded.size()) + " bytes; " + juce::String (unsent_replies) + " replies lost)");
    // Cleared only after a line is written, so silent losses carry over: if four follow a logged
    // one while the throttle is closed, the next line reports 5.
    unsent_replies = 0;
}

void ORVNOSCServer::note_over_budget (const juce::String& sender)
{
    ++dropped_replies;
    if (!drop_report_limit.allow (zk::Log_throttle::clock::now()))
        return;
    // The limits are cut to whole numbers for the log: 1.5 MiB would read as 1.
    const auto& limits = budget.get_limits();
    logger.log ("OSC replies dropped: " + juce::String (dropped_replies) + " over the budget of " +
                juce::String (static_cast<int> (limits.replies_per_second)) + " replies a second per sender, " +
                juce::String (static_cast<int> (limits.replies_per_address_per_second)) + " replies and " +
                juce::String (static_cast<int> (limits.bytes_per_second / (1024.0 * 1024.0))) +
                " MiB a second per address (last to " + sender + ")");
    dropped_replies = 0;
}
