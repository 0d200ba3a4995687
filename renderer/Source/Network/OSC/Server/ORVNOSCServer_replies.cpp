/*
 * Answers the requests for player state, scene, presets, master gain and mute, and ping. Each
 * member asks may_reply before it gathers any data, so a sender over its limit costs no playlist
 * copy, scene walk or folder read. The message is then built and handed to reply or send_encoded.
 * Fields carry no names on the wire, so their order and types are the contract with clients. The
 * player state is cut to fit one datagram, whereas a scene that grows too large is lost whole in
 * send_encoded.
 */
#include <algorithm>
#include <cstring>

#include "Network/OSC/Server/ORVNOSCServer.h"
#include "orvn_osc/Timecode.h"
#include "orvn_osc/Vector.h"

// The answers to requests: each goes to the address and port its request came from,
// within its sender's reply budget.

namespace
{
// Booleans travel as int32 0 or 1, so the type tags do not change with the value.
juce::int32 flag (bool value)
{
    return value ? 1 : 0;
}

// Hours, minutes, seconds, frames, as the client reads a timecode.
void timecode (orvn::OSCMessageWriter& message, const orvn::Timecode& t)
{
    message.int32 (t.hours).int32 (t.minutes).int32 (t.seconds).int32 (t.frames);
}

// Source names are stored padded with NULs; the wire carries the text only.
juce::String unpadded (const std::string& name)
{
    // The search for a NUL stops at name.size(), so a name that fills its storage with no padding
    // is taken whole and nothing beyond it is read.
    return juce::String::fromUTF8 (name.data(), static_cast<int> (::strnlen (name.data(), name.size())));
}
} // namespace

void ORVNOSCServer::onGetPlayerState (const juce::OSCMessage&, const juce::String& ip, int port)
{
    if (!may_reply (ip, port))
        return;
    auto& player = renderer.osc_player();
    // One snapshot serves both headers built below, so they cannot disagree if the player moves on
    // meanwhile.
    const auto state = player.state();
    // An entry takes at least 56 bytes (a name of up to three characters, ten numbers and
    // their type tags): no datagram holds more.
    const auto playlist = player.playlist (max_datagram_bytes / 56 + 1);

    // Builds everything before the entries. It is called twice, because the entry count comes
    // ahead of the entries and is known only after a trial fill.
    const auto head = [&] (std::size_t count)
    {
        orvn::OSCMessageWriter message (orvn::reply_of (orvn::Osc_handler::get_player_state));
        // ltc_channel goes out 1-based, so -1 for none becomes 0, the reverse of what onPlayer
        // does with the channel it receives.
        message.float32 (state.position)
            .int32 (flag (state.transport_running && state.playing))
            .int32 (flag (state.random))
            .int32 (flag (state.repeat))
            .float32 (state.ltc_speed)
            .int32 (state.current_index)
            .int32 (flag (state.tc_lock))
            .int32 (state.ltc_channel + 1)
            .int32 (renderer.input_channel_count())
            .float32 (state.ltc_frame_rate)
            .int32 (static_cast<juce::int32> (count));
        timecode (message, state.timecode);
        return message;
    };
    const auto add = [] (orvn::OSCMessageWriter& message, const auto& entry)
    {
        message.string (entry.name)
            .float32 (entry.gain)
            .int32 (flag (entry.direct_out))
            .int32 (flag (entry.has_automation))
            .float32 (entry.duration)
            .int32 (entry.channels)
            .int32 (entry.automation_sources);
        timecode (message, entry.start);
    };

    // As many entries as one datagram holds; the count says how many.
    auto trial = head (static_cast<std::size_t> (std::max (player.item_count(), 0)));
    // The trial header carries the full item count, which does not affect the fit: an int32 takes
    // four bytes whatever its value.
    std::size_t fitting = 0;
    for (const auto& entry : playlist)
    {
        add (trial, entry);
        // The entry that crosses the limit is already in the trial but not counted, which is why
        // the trial is thrown away and the message built afresh.
        if (trial.size() > max_datagram_bytes)
            break;
        ++fitting;
    }
    // Now the header states the number of entries that really follow.
    auto message = head (fitting);
    for (std::size_t i = 0; i < fitting; ++i)
        add (message, playlist[i]);

    // The playlist was asked for one entry more than could ever fit, 65507 / 56 + 1 = 1170, so
    // even a very long list shows here as cut.
    if (fitting < playlist.size())
    {
        const auto sender = Reply_budget::sender_key (ip.toStdString(), port);
        // Bounds the memory used for remembered senders. After clearing, a sender already told may
        // be logged once more.
        if (told_first_entries.size() > 1000)
            told_first_entries.clear();
        // insert reports true only for a new key, so repeated requests from one sender log a
        // single line.
        if (told_first_entries.insert (sender).second)
            logger.log ("OSC reply " + message.address + " to " + ip + ":" + juce::String (port) + " holds the first " +
                        juce::String (fitting) + " of " + juce::String (playlist.size()) +
                        " playlist entries: no more fit one datagram");
    }
    reply (message, ip, port);
}

void ORVNOSCServer::onGetScene (const juce::OSCMessage&, const juce::String& ip, int port)
{
    if (!may_reply (ip, port))
        return;
    struct Record
    {
        orvn::Vector position;
        orvn::Vector colour;
        juce::String name;
        int id = 0;
    };
    std::vector<Record> records;
    // Only a size hint to spare reallocations; a negative channel count is raised to 0 before the
    // unsigned cast.
    records.reserve (static_cast<std::size_t> (std::max (0, renderer.input_channel_count())));
    // A model position (1, 2, 3) is sent as (1, -3, 2), and channel 0 as id 1. Values are copied
    // into records, so nothing refers to a source once the walk ends.
    renderer.for_each_live_source (
        [&records] (const zk::orvane::model::Source& source)
        {
            // Model axes have y up; OSC's z.
            records.push_back ({{static_cast<float> (source.position.x),
                                 static_cast<float> (-source.position.z),
                                 static_cast<float> (source.position.y)},
                                {static_cast<float> (source.colour.red),
                                 static_cast<float> (source.colour.green),
                                 static_cast<float> (source.colour.blue)},
                                unpadded (source.name),
                                source.channel + 1});
        });
    // Orders by id whatever order the host walks in; sources with equal ids keep the order they
    // were visited in.
    std::stable_sort (records.begin(), records.end(), [] (const auto& a, const auto& b) { return a.id < b.id; });

    // Proxies beyond the device's inputs hold no source: the peer is told what exists.
    std::size_t proxies = 0;
    {
        // The lock covers only the reading of the size and is released before the message is
        // built.
        const juce::ScopedLock guard (proxySources.lock);
        proxies = proxySources.sources.size();
    }
    // With 64 proxies and 8 inputs the reply says 8. With no inputs the limit is skipped and the
    // full proxy count is sent.
    if (const int inputs = renderer.input_channel_count(); inputs > 0)
        proxies = std::min (proxies, std::size_t (inputs));

    orvn::OSCMessageWriter message (orvn::reply_of (orvn::Osc_handler::get_scene));
    const auto& t = globalTransform;
    for (float value : {t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz})
        message.float32 (value);
    // Two separate counts: the proxies, then the records that follow. A client must use the second
    // to read the list.
    message.int32 (static_cast<juce::int32> (proxies)).int32 (static_cast<juce::int32> (records.size()));
    for (const auto& record : records)
        message.float32 (record.position.x)
            .float32 (record.position.y)
            .float32 (record.position.z)
            .float32 (record.colour.x)
            .float32 (record.colour.y)
            .float32 (record.colour.z)
            .string (record.name)
            .int32 (record.id);
    reply (message, ip, port);
}

void ORVNOSCServer::onGetPresetList (const juce::OSCMessage&, const juce::String& ip, int port)
{
    // The budget first: the folder is read only for a reply that may go out, and only
    // when it changed.
    if (!may_reply (ip, port) || socket == nullptr)
        return;
    const auto& list = preset_list.reply (renderer.getPresetDirectory(), renderer.current_preset_name());
    // send_encoded sends from `encoded` alone, so the bytes are copied there and the cache keeps
    // its own for the next request.
    encoded = list.bytes;
    // A list that is not whole is counted and logged as lost, not sent in part.
    send_encoded (list.whole, orvn::reply_of (orvn::Osc_handler::get_preset_list), ip, port);
}

void ORVNOSCServer::onGetMasterGain (const juce::OSCMessage&, const juce::String& ip, int port)
{
    // The budget is asked first, so a refused request builds no message.
    if (may_reply (ip, port))
        reply (juce::OSCMessage (orvn::reply_of (orvn::Osc_handler::get_master_gain), renderer.get_master_gain()),
               ip,
               port);
}

void ORVNOSCServer::onGetMasterMute (const juce::OSCMessage&, const juce::String& ip, int port)
{
    if (may_reply (ip, port))
        reply (
            juce::OSCMessage (orvn::reply_of (orvn::Osc_handler::get_master_mute), flag (renderer.is_master_muted())),
            ip,
            port);
}

void ORVNOSCServer::onPing (const juce::OSCMessage& message, const juce::String& ip, int port)
{
    // The argument check comes first, so a malformed ping is logged without using up the sender's
    // budget. The integer is sent back unchanged, which lets the client pair an answer with its
    // ping.
    if (has_one (message, 'i') && may_reply (ip, port))
        reply (juce::OSCMessage (orvn::reply_of (orvn::Osc_handler::ping), message[0].getInt32()), ip, port);
}
