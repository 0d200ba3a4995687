/*
 * Receives OSC control over UDP, passes messages to the handler registered for their address, and
 * sends replies within a budget kept per sender. The constructor registers every listener before
 * it opens the socket. A non-null socket means it is bound and connected to the receiver, and the
 * reply path and the queries test for that. Both reply overloads fill the shared buffer encoded
 * and pass it on to send_encoded. Lost and refused replies are counted apart, each kind logged at
 * most once a second.
 */
#include "ORVNOSCServer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <utility>

#include "OSCMessageEncoder.h"
#include "Receive_buffer.h"

namespace
{
// In the order their listeners are registered: the dispatch order.
constexpr const char* command_addresses[] = {"/orvn/preset",
                                             "/orvn/master/gain",
                                             "/orvn/master/muted",
                                             "/orvn/global_transform",
                                             "/orvn/reference_point",
                                             "/orvn/osc_source_count",
                                             "/orvn/get_player_state",
                                             "/orvn/get_scene",
                                             "/orvn/get_preset_list",
                                             "/orvn/get_master_gain",
                                             "/orvn/get_master_muted",
                                             "/orvn/ping"};
} // namespace

ORVNOSCServer::ORVNOSCServer (Osc_server_host& renderer_,
                              Proxy_source_host& proxy_host,
                              OSCLogger& logger_,
                              const std::string& host,
                              Osc_server_settings settings_)
    : renderer (renderer_), logger (logger_), settings (std::move (settings_)),
      proxySources (proxy_host, logger_, host, receiver)
{
    // Paired by position with command_addresses: entry 5, onSourceCount, serves
    // "/orvn/osc_source_count". The assert below catches a missing entry but not two swapped ones,
    // so change both lists together.
    const Handler::Fn commands[] = {&ORVNOSCServer::onPreset,
                                    &ORVNOSCServer::onMasterGain,
                                    &ORVNOSCServer::onMasterMute,
                                    &ORVNOSCServer::onGlobalTransform,
                                    &ORVNOSCServer::onReferencePoint,
                                    &ORVNOSCServer::onSourceCount,
                                    &ORVNOSCServer::onGetPlayerState,
                                    &ORVNOSCServer::onGetScene,
                                    &ORVNOSCServer::onGetPresetList,
                                    &ORVNOSCServer::onGetMasterGain,
                                    &ORVNOSCServer::onGetMasterMute,
                                    &ORVNOSCServer::onPing};
    static_assert (std::size (commands) == std::size (command_addresses));
    for (std::size_t i = 0; i < std::size (commands); ++i)
    {
        handlers.push_back (std::make_unique<Handler> (*this, commands[i]));
        receiver.addListener (handlers.back().get(), juce::OSCAddress (command_addresses[i]));
    }
    // One listener for every player address.
    handlers.push_back (std::make_unique<Handler> (*this, &ORVNOSCServer::onPlayer));
    // Nothing is added to handlers in this loop, so back() stays the onPlayer handler for each
    // address.
    for (const auto* address : player_addresses)
        receiver.addListener (handlers.back().get(), juce::OSCAddress (address));

    // Last, so that no datagram is dispatched while listeners are still being added.
    open_socket();
}

ORVNOSCServer::~ORVNOSCServer()
{
    // The receiver thread calls into the proxy sources' format-error handler: it stops
    // before they go.
    receiver.disconnect();
    // An alert still queued would otherwise call handleAsyncUpdate on a destroyed object.
    cancelPendingUpdate();
}

// Does nothing when already open. On failure socket stays null, so a later call tries again from
// the start.
bool ORVNOSCServer::open_socket()
{
    if (socket != nullptr)
        return true;
    auto opened = std::make_unique<juce::DatagramSocket> (false);
    // JUCE makes every socket reusable: a second instance could then bind the same port
    // and take a share of its datagrams.
    bool bound = opened->getRawSocketHandle() >= 0;
    if (bound)
    {
        // Reuse is settled when the port is bound, so it has to be switched off before bindToPort.
        opened->setEnablePortReuse (false);
        enlarge_receive_buffer (*opened);
        bound = opened->bindToPort (settings.port, settings.bind_address);
    }
    if (!bound)
    {
        // Read first, because the calls below may overwrite errno.
        const auto reason = juce::String (std::strerror (errno));
        const auto where = juce::String (settings.bind_address) + ":" + juce::String (settings.port);
        std::clog << "OSC server: cannot bind UDP " << where << ": " << reason << "; OSC control is off." << std::endl;
        logger.log ("OSC server: cannot bind UDP " + where + " (" + reason + "); OSC control is off");
        pending_alert = juce::translate ("OSC control is off: UDP port ") + juce::String (settings.port) +
                        juce::translate (" could not be opened (") + reason +
                        juce::translate ("). Is another instance running?");
        // The alert reaches the host from handleAsyncUpdate on the message thread, not from inside
        // this call, which may still be the constructor.
        triggerAsyncUpdate();
        return false;
    }
    socket = std::move (opened);
    receiver.connectToSocket (*socket);
    return true;
}

// The receiver lets go of the socket before it is closed and freed. Afterwards listening_port() is
// 0, replies are dropped and open_socket() can bind again.
void ORVNOSCServer::shutdown_socket()
{
    receiver.disconnect();
    if (socket != nullptr)
        socket->shutdown();
    socket.reset();
}

int ORVNOSCServer::listening_port() const
{
    // JUCE gives -1 for a socket without a port; callers see 0 for that too.
    return socket != nullptr ? std::max (0, socket->getBoundPort()) : 0;
}

int ORVNOSCServer::receive_buffer_bytes() const
{
    // The leading :: picks the free function; the member of the same name would hide it.
    return socket != nullptr ? ::receive_buffer_bytes (*socket) : 0;
}

void ORVNOSCServer::handleAsyncUpdate()
{
    // The exchange empties the text, so an alert is told once. A second failure before this runs
    // replaces the first text.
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
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

// The type must match exactly: with tag 'f', a single int32 is refused, as are two floats. The
// ending completes the log line.
bool ORVNOSCServer::has_one (const juce::OSCMessage& message, char tag, const char* ending)
{
    if (message.size() == 1 && message[0].getType() == tag)
        return true;
    logger.log ("invalid osc message @ " + message.getAddressPattern().toString() + " : format is '" +
                juce::String::charToString (static_cast<juce::juce_wchar> (tag)) + "'" + ending);
    return false;
}

// Looks at float32 arguments only and stops at the first bad one. A message without arguments
// passes.
bool ORVNOSCServer::is_finite (const juce::OSCMessage& message)
{
    for (const auto& argument : message)
        if (argument.isFloat32() && !std::isfinite (argument.getFloat32()))
        {
            logger.log ("invalid osc message @ " + message.getAddressPattern().toString() + " : non-finite value");
            return false;
        }
    return true;
}

// Asks the budget for one reply, so call it once per reply. The bytes are charged in send_encoded,
// once the size is known.
bool ORVNOSCServer::may_reply (const juce::String& ip, int port)
{
    if (socket == nullptr)
        return false;
    const auto sender = Reply_budget::sender_key (ip.toStdString(), port);
    if (budget.take_reply (sender, now_seconds()))
        return true;
    note_over_budget (sender);
    return false;
}

void ORVNOSCServer::reply (const juce::OSCMessage& message, const juce::String& ip, int port)
{
    if (socket == nullptr)
        return;
    // False for an argument type the encoder does not write; send_encoded then counts the reply as
    // lost instead of sending part of it.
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

// Sends what encoded holds. The caller has checked that socket is not null.
void ORVNOSCServer::send_encoded (bool whole, const juce::String& address, const juce::String& ip, int port)
{
    if (whole && encoded.size() <= max_datagram_bytes)
    {
        const auto sender = Reply_budget::sender_key (ip.toStdString(), port);
        if (!budget.take_bytes (sender, encoded.size(), now_seconds()))
        {
            // Counted as over budget, not as unsent, so the reply shows up in one log line only.
            note_over_budget (sender);
            return;
        }
        const auto size = static_cast<int> (encoded.size());
        // A failed or short write falls through to the loss count below; its bytes stay charged to
        // the sender.
        if (socket->write (ip, port, encoded.data(), size) == size)
            return;
    }
    // Lost either way; the log says so, at most once a second, however many follow.
    ++unsent_replies;
    const auto now = now_seconds();
    // Losses at 10.0, 10.3, 10.9 and 11.2 s give two lines: the first tells 1 reply lost, the one
    // at 11.2 tells 3. The address and size are those of the latest loss.
    if (now - last_unsent_report < 1.0)
        return;
    logger.log ("OSC reply " + address + " to " + ip + ":" + juce::String (port) + " could not be sent (" +
                juce::String (encoded.size()) + " bytes; " + juce::String (unsent_replies) + " replies lost)");
    unsent_replies = 0;
    last_unsent_report = now;
}

// Reached from may_reply for the count and from send_encoded for the bytes. The total covers all
// senders; the line names only the last.
void ORVNOSCServer::note_over_budget (const juce::String& sender)
{
    ++dropped_replies;
    const auto now = now_seconds();
    if (now - last_drop_report < 1.0)
        return;
    const auto& limits = budget.get_limits();
    // Both limits are cut to whole numbers for the text: 2097152 bytes a second reads as 2 MiB.
    logger.log ("OSC replies dropped: " + juce::String (dropped_replies) + " over the budget of " +
                juce::String (static_cast<int> (limits.replies_per_second)) + " replies and " +
                juce::String (static_cast<int> (limits.bytes_per_second / (1024.0 * 1024.0))) +
                " MiB a second per address (last to " + sender + ")");
    dropped_replies = 0;
    last_drop_report = now;
}
