#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gen-cpp/OrvaneRenderer.h>
#include <networking/thrift_asio_connection_management_mixin.h>
#include <networking/thrift_asio_transport.h>
#include <thrift/transport/TTransport.h>
#include <zk_utils/Log_throttle.h>

#include "Frame_writer.h"
#include "Session.h"

namespace networking
{
// The renderer's rules for plug-in sessions: which plug-in owns which source slot,
// how a plug-in's changes reach the source table and the other plug-ins, and what
// happens to a slot when its plug-in goes. The owner of the source table (the audio
// processor) answers the two queries and may extend the entry points; its versions
// call these. Message thread only.
class OrvaneRendererHandler : public zk::orvane::model::OrvaneRendererIf,
                              public vintrel::networking::thrift_asio_transport::event_handlers,
                              public vintrel::networking::thrift_asio_connection_management_mixin<Session>
{
public:
    using Source = zk::orvane::model::Source;
    using SourceDiff = zk::orvane::model::SourceDiff;
    using Position = zk::orvane::model::Position;

    static constexpr int max_sources = 256;
    static constexpr std::size_t name_capacity = 128;

    // A plug-in's drags go to the plug-in that holds the dragged channel.
    void drag_begin (const int32_t channel) override;
    void source_dragged (const int32_t channel, const Position& new_position) override;
    // Tells the holder of channel that its drag ended, and the current plug-in where the source is.
    void drag_end (const int32_t channel) override;

    // Claims the diff's channel for the current session, applies the diff to its slot, then
    // broadcasts the source list (after a claim) or forwards the diff to the other plug-ins.
    void apply_source_diff (const SourceDiff& diff) override;
    void set_source_subscribe_to_scene_updates (const bool subscribe) override;

    void on_client_connected (protocol_ptr protocol) override;
    // Drops every session without a notice (the link's owner, as it ends).
    void forget_all_sessions() override;

    // Forgets the session; a slot it held is freed and the others hear of it.
    void on_client_disconnected (const protocol_ptr& protocol, const boost::system::error_code& error) override;

    // Sends the sources held by sessions to every subscribed session that holds one.
    void broadcast_source_states();

    // Whether the connection's plug-in holds a source (and so may stay quiet).
    bool holds_claim (const protocol_ptr& protocol) const;

    // The smaller of the input channel count and 256: the claimable channels.
    virtual std::size_t get_num_input_channels() = 0;
    // Slot 0..255 of the source table; names live in fixed 128-byte buffers.
    virtual Source& get_source (int slot) = 0;

    // Protocols of the link: a connection's output, and the decoder of one received frame.
    static std::shared_ptr<apache::thrift::protocol::TProtocol>
    connection_protocol (std::shared_ptr<apache::thrift::transport::TTransport> transport);
    static std::shared_ptr<apache::thrift::protocol::TProtocol> frame_protocol (const uint8_t* data, std::size_t size);

protected:
    // The first session, in registry order, that holds channel; null when none does.
    std::shared_ptr<Session> session_holding (int channel) const;

private:
    zk::orvane::model::Set_source_channel_result::type claim (Session& session, int channel);
    bool accepts_drag (int channel, const Position* position);
    const char* current_peer() const;
    // Whether a line about what the current plug-in sent may be written now (at most
    // one a second per address, as one host may open hundreds of sessions); tells how
    // many were left out before it.
    bool may_log_about_current_peer();
    void forward (const Session& sender, const SourceDiff& diff);
    // The subscribed sessions, in registry order.
    const std::vector<std::shared_ptr<Session>>& current_subscribers();
    void drop_subscribers();

    Frame_writer frames;
    std::vector<std::shared_ptr<Session>> subscribers;
    bool subscribers_stale = true;
    // How many sessions there were when subscribers was made.
    std::size_t subscribers_of = 0;

    // Per address of the sessions open; an address goes with its last session.
    std::map<std::string, zk::Log_throttle> log_limits;
};
} // namespace networking
