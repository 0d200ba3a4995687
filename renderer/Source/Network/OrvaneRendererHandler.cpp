#include "OrvaneRendererHandler.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "orvn_model/Position_checks.h"
#include "orvn_model/SourceStateSynchroniser.h"
#include "orvn_model/Wire_protocol.h"

namespace networking
{
using zk::orvane::model::Set_source_channel_result;
using zk::orvane::model::SourceStateSynchroniser;

using zk::orvane::model::is_finite;

namespace
{
    // Why a claim of a channel that does not exist is refused, for the plug-in's user.
    std::string refusal_text (int channel, std::size_t channels)
    {
        const auto name = "Channel " + std::to_string (channel) + " refused: ";
        if (channel < 0)
            return name + "channels start at 0";
        if (channels == 0)
            return name + "no audio device is running";
        return name + "the audio device has " + std::to_string (channels) + " inputs (channels 0 to " +
               std::to_string (channels - 1) + ")";
    }

    // The calls every plug-in gets alike, encoded once for all of them.
    const std::string forward_method = "apply_source_diff";
    const std::string source_states_method = "post_source_states";

    // "address:port" without its port.
    std::string address_of (const std::string& peer)
    {
        const auto colon = peer.rfind (':');
        return colon == std::string::npos ? peer : peer.substr (0, colon);
    }
} // namespace

void OrvaneRendererHandler::drag_begin (const int32_t channel)
{
    if (!accepts_drag (channel, nullptr))
        return;
    if (auto holder = session_holding (channel))
        holder->client.send_drag_begin (channel);
}

void OrvaneRendererHandler::source_dragged (const int32_t channel, const Position& new_position)
{
    if (!accepts_drag (channel, &new_position))
        return;
    if (auto holder = session_holding (channel))
        holder->client.send_source_dragged (channel, new_position);
}

void OrvaneRendererHandler::drag_end (const int32_t channel)
{
    if (!accepts_drag (channel, nullptr))
        return;
    if (auto holder = session_holding (channel))
        holder->client.send_drag_end (channel);

    if (current_session != nullptr && current_session->subscribed)
    {
        SourceDiff diff;
        diff.source_index = static_cast<int16_t> (channel);
        diff.__set_full_position (get_source (channel).position);
        current_session->client.send_apply_source_diff (diff);
    }
}

void OrvaneRendererHandler::apply_source_diff (const SourceDiff& received)
{
    // Only a plug-in's own request has a session to act for.
    if (current_session == nullptr)
    {
        jassertfalse;
        return;
    }
    auto& session = *current_session;

    // A non-finite position would poison the renderer's filters; the rest of the diff is fine.
    std::optional<SourceDiff> cleaned;
    if (received.__isset.full_position && !is_finite (received.full_position))
    {
        if (may_log_about_current_peer())
            std::clog << "Ignoring a non-finite position from " << session.peer << std::endl;
        cleaned = received;
        cleaned->__isset.full_position = false;
        cleaned->full_position = Position();
    }
    const SourceDiff& diff = cleaned ? *cleaned : received;

    if (diff.__isset.channel)
        session.client.send_post_set_source_channel_result (claim (session, diff.channel));

    if (session.source_index < 0)
        return;

    auto& slot = get_source (session.source_index);
    const auto* name_storage = slot.name.data();
    SourceStateSynchroniser::applyDiff (slot, diff, 0);
    jassert (slot.name.data() == name_storage);
    jassert (slot.name.size() == name_capacity);

    if (diff.__isset.channel)
    {
        broadcast_source_states();
        return;
    }
    // The others get the name as the slot keeps it: a long name is not sent on at full length.
    if (diff.__isset.name && std::string_view (slot.name.c_str()) != diff.name)
    {
        SourceDiff cut = diff;
        cut.name = std::string (slot.name.c_str());
        forward (session, cut);
        return;
    }
    forward (session, diff);
}

void OrvaneRendererHandler::forward (const Session& sender, const SourceDiff& diff)
{
    // Encoded once, the same bytes for every recipient.
    std::shared_ptr<const std::string> frame;
    for (const auto& other : current_subscribers())
    {
        if (other.get() == &sender)
            continue;
        if (!other->takes_frames())
        {
            other->client.send_apply_source_diff (diff);
            continue;
        }
        if (frame == nullptr)
        {
            zk::orvane::model::OrvanePlugin_apply_source_diff_pargs args;
            args.diff = &diff;
            frame = frames.oneway (forward_method, args);
        }
        other->send_frame (frame);
    }
}

Set_source_channel_result::type OrvaneRendererHandler::claim (Session& session, int channel)
{
    // A negative channel comes from the plug-in: refused like any channel out of range.
    if (channel < 0 && may_log_about_current_peer())
        std::clog << "Refusing a claim of channel " << channel << " from " << session.peer << std::endl;
    const auto channels = get_num_input_channels();
    if (static_cast<std::size_t> (static_cast<unsigned int> (channel)) >= channels)
    {
        // The result has no code that says so: the plug-in is told why in words, and the
        // log says it once per plug-in and channel.
        if (channels == 0 && channel >= 0 && may_log_about_current_peer())
            std::clog << "no audio device: channel " << channel << " refused" << std::endl;
        if (channels > 0 && channel >= 0 && session.first_refusal_of (channel) && may_log_about_current_peer())
        {
            std::clog << session.peer << ": channel " << channel << " refused: the audio device has " << channels
                      << " inputs" << std::endl;
            session.refusal_told (channel);
        }
        session.client.send_post_error (refusal_text (channel, channels));
        session.source_index = -1;
        return Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN;
    }
    if (channel == session.source_index)
        return Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED;
    if (session_holding (channel) != nullptr)
    {
        session.source_index = -1;
        return Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN;
    }

    // The slot takes over what the plug-in had before, or starts from the defaults.
    Source previous;
    if (session.source_index >= 0)
        previous = get_source (session.source_index);
    session.source_index = channel;

    auto& slot = get_source (channel);
    int unused_bytes = 0;
    auto takeover = SourceStateSynchroniser::computeDiff (slot, previous, channel, true, unused_bytes);
    takeover.__set_channel (static_cast<int16_t> (channel));
    SourceStateSynchroniser::applyDiff (slot, takeover, 0);

    session.client.send_post_error ("Channel claimed");
    return Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED;
}

void OrvaneRendererHandler::set_source_subscribe_to_scene_updates (const bool subscribe)
{
    if (current_session == nullptr)
    {
        jassertfalse;
        return;
    }
    current_session->subscribed = subscribe;
    drop_subscribers();
}

void OrvaneRendererHandler::on_client_connected (protocol_ptr protocol)
{
    thrift_asio_connection_management_mixin::on_client_connected (std::move (protocol));
    drop_subscribers();
}

void OrvaneRendererHandler::forget_all_sessions()
{
    thrift_asio_connection_management_mixin::forget_all_sessions();
    drop_subscribers();
}

// The list holds sessions: one kept after its connection ended would keep the
// connection's socket beyond the link that owns its context. It goes at every change
// and is made again at the next forward.
void OrvaneRendererHandler::drop_subscribers()
{
    subscribers.clear();
    subscribers_stale = true;
}

const std::vector<std::shared_ptr<Session>>& OrvaneRendererHandler::current_subscribers()
{
    // Every plug-in's every move is forwarded: walking all sessions for each would cost
    // more than the forward itself when few of many listen.
    if (subscribers_stale || subscribers_of != sessions.size())
    {
        subscribers.clear();
        for (const auto& [protocol, session] : sessions)
            if (session->subscribed)
                subscribers.push_back (session);
        subscribers_of = sessions.size();
        subscribers_stale = false;
    }
    return subscribers;
}

void OrvaneRendererHandler::on_client_disconnected (const protocol_ptr& protocol, const boost::system::error_code&)
{
    const auto found = sessions.find (protocol);
    if (found == sessions.end())
        return;

    const auto slot_index = found->second->source_index;
    const auto address = address_of (found->second->peer);
    if (const auto limit = log_limits.find (address); limit != log_limits.end())
        if (const auto held = limit->second.take_held_back(); held > 0)
            std::clog << address << ": " << held << " more lines like the last were left out" << std::endl;
    const bool slot_in_use = slot_index >= 0 && !(get_source (slot_index) == Source());
    forget_session (protocol);
    drop_subscribers();
    if (std::none_of (sessions.begin(),
                      sessions.end(),
                      [&] (const auto& entry) { return address_of (entry.second->peer) == address; }))
        log_limits.erase (address);

    if (slot_in_use)
    {
        get_source (slot_index).channel = -1;
        broadcast_source_states();
    }
}

void OrvaneRendererHandler::broadcast_source_states()
{
    std::vector<Source> held;
    for (const auto& [protocol, session] : sessions)
    {
        if (session->source_index < 0)
            continue;
        auto copy = get_source (session->source_index);
        if (copy.channel < 0 || copy.channel != session->source_index)
            continue;
        // The table's names are NUL-padded buffers; the padding is not part of the name.
        copy.name = std::string (copy.name.c_str());
        held.push_back (std::move (copy));
    }

    // Encoded once, the same bytes for every recipient.
    std::shared_ptr<const std::string> frame;
    for (const auto& [protocol, session] : sessions)
    {
        if (!session->subscribed || session->source_index == -1)
            continue;
        if (!session->takes_frames())
        {
            session->client.send_post_source_states (held);
            continue;
        }
        if (frame == nullptr)
        {
            zk::orvane::model::OrvanePlugin_post_source_states_pargs args;
            args.sources = &held;
            frame = frames.oneway (source_states_method, args);
        }
        session->send_frame (frame);
    }
}

bool OrvaneRendererHandler::holds_claim (const protocol_ptr& protocol) const
{
    const auto found = sessions.find (protocol);
    return found != sessions.end() && found->second->source_index >= 0;
}

std::shared_ptr<Session> OrvaneRendererHandler::session_holding (int channel) const
{
    for (const auto& [protocol, session] : sessions)
        if (session->source_index == channel)
            return session;
    return nullptr;
}

bool OrvaneRendererHandler::accepts_drag (int channel, const Position* position)
{
    if (channel < 0 || channel >= max_sources)
    {
        if (may_log_about_current_peer())
            std::clog << "Ignoring a drag of channel " << channel << " from " << current_peer() << std::endl;
        return false;
    }
    if (position != nullptr && !is_finite (*position))
    {
        if (may_log_about_current_peer())
            std::clog << "Ignoring a drag to a non-finite position from " << current_peer() << std::endl;
        return false;
    }
    return true;
}

bool OrvaneRendererHandler::may_log_about_current_peer()
{
    if (current_session == nullptr)
        return true;
    const auto address = address_of (current_session->peer);
    std::size_t held = 0;
    if (!log_limits[address].allow (zk::Log_throttle::clock::now(), held))
        return false;
    if (held > 0)
        std::clog << address << ": " << held << " more lines like the next were left out" << std::endl;
    return true;
}

const char* OrvaneRendererHandler::current_peer() const
{
    return current_session != nullptr ? current_session->peer.c_str() : "the renderer";
}

std::shared_ptr<apache::thrift::protocol::TProtocol>
OrvaneRendererHandler::connection_protocol (std::shared_ptr<apache::thrift::transport::TTransport> transport)
{
    return zk::orvane::model::make_binary_protocol (std::move (transport));
}

std::shared_ptr<apache::thrift::protocol::TProtocol> OrvaneRendererHandler::frame_protocol (const uint8_t* data,
                                                                                            std::size_t size)
{
    // Frames are decoded one at a time on the thread that runs the link.
    thread_local zk::orvane::model::Reusable_reading_protocol reading;
    return reading.over (data, size);
}
} // namespace networking
