/*
 * Connects scene edits and plug-in sessions to the source slots. A drag in the scene writes the
 * slot's position and goes on to the session that holds the channel; a diff from a session goes
 * the other way, into the slots and then the input meters. The base handlers keep the tables of
 * hovers, focuses, drags and sessions. A drag has to run begin, move, end, because the later steps
 * look up the source that the first one entered under the pointer id.
 */
#include <cmath>

#include "Meter_colour.h"
#include "OrvaneAudioProcessor.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Position_checks.h"

namespace model = zk::orvane::model;

using model::is_finite;

void OrvaneAudioProcessor::read_locked_call (const std::function<void()>& fn)
{
    // Takes no lock: the slots are written on the message thread, so a reader there cannot meet a
    // writer.
    fn();
}

void OrvaneAudioProcessor::write_locked_call (const std::function<void()>& fn)
{
    // Holding source_lock around fn would deadlock, since fn may call on_drag, which takes that
    // non-recursive mutex itself.
    fn();
}

void OrvaneAudioProcessor::for_each_source (const std::function<bool (const Source&)>& fn)
{
    // A negative channel marks a free slot, which is skipped; fn returns false to end the walk
    // early.
    for (const auto& source : sources)
        if (source.channel >= 0 && !fn (source))
            return;
}

Matrix44f OrvaneAudioProcessor::get_source_transform() const
{
    return model::get_source_space_to_room_space_matrix (speaker_setup) * global_transform.load();
}

void OrvaneAudioProcessor::on_drag_begin (const Source& source, int id)
{
    Scene_editor_handler::on_drag_begin (source, id);
    // The base call should have entered the source in the table. It must be this very object and
    // not a copy, because on_drag works out the slot from its address. A drag that was not entered
    // is not announced to the session.
    if (!valid_id (id) || drag_sources[static_cast<std::size_t> (id)] != &source)
    {
        jassertfalse;
        return;
    }
    if (auto holder = session_holding (source.channel))
        holder->client.send_drag_begin (source.channel);
}

void OrvaneAudioProcessor::on_drag (const Source&, const Position& position, int id)
{
    const Source* dragged = valid_id (id) ? drag_sources[static_cast<std::size_t> (id)] : nullptr;
    if (dragged == nullptr)
    {
        jassertfalse;
        return;
    }
    // A NaN or infinite coordinate leaves the source where it was, and the session hears nothing.
    if (!is_finite (position))
        return;
    // The table holds one of our own slots: write it through the slot, not the const view.
    const auto slot = static_cast<std::size_t> (dragged - sources.data());
    // A negative difference becomes a huge unsigned index, so this one test covers both ends of
    // the vector.
    if (slot >= sources.size())
    {
        jassertfalse;
        return;
    }
    const int channel = dragged->channel;
    {
        // Held for the three coordinates alone and released before sending. A block that finds it
        // taken renders the previous block's copy.
        const std::lock_guard<std::mutex> guard (source_lock);
        auto& target = sources[slot].position;
        target.__set_x (position.x);
        target.__set_y (position.y);
        target.__set_z (position.z);
    }
    if (auto holder = session_holding (channel))
        holder->client.send_source_dragged (channel, position);
}

void OrvaneAudioProcessor::on_drag_end (int id)
{
    const Source* dragged = valid_id (id) ? drag_sources[static_cast<std::size_t> (id)] : nullptr;
    if (dragged == nullptr)
    {
        jassertfalse;
        return;
    }
    networking::OrvaneRendererHandler::drag_end (dragged->channel);
    Scene_editor_handler::on_drag_end (id);
}

std::size_t OrvaneAudioProcessor::get_num_input_channels()
{
    // Clamped to the slot count: a device with 300 inputs reports 256.
    return static_cast<std::size_t> (std::clamp (getTotalNumInputChannels(), 0, num_sources));
}

void OrvaneAudioProcessor::drag_begin (const int32_t channel)
{
    networking::OrvaneRendererHandler::drag_begin (channel);
}

void OrvaneAudioProcessor::source_dragged (const int32_t channel, const Position& position)
{
    networking::OrvaneRendererHandler::source_dragged (channel, position);
}

void OrvaneAudioProcessor::drag_end (const int32_t channel)
{
    networking::OrvaneRendererHandler::drag_end (channel);
}

void OrvaneAudioProcessor::set_source_subscribe_to_scene_updates (const bool subscribe)
{
    networking::OrvaneRendererHandler::set_source_subscribe_to_scene_updates (subscribe);
}

// Ends whatever still hovers over, focuses or drags the channel, using the id stored for each,
// where -1 means none.
void OrvaneAudioProcessor::end_entries_of (int channel)
{
    if (!valid_channel (channel))
        return;
    const auto c = static_cast<std::size_t> (channel);
    if (hover_ids[c] != -1)
        on_hover_end (hover_ids[c]);
    if (focus_ids[c] != -1)
        on_blur (focus_ids[c]);
    if (drag_ids[c] != -1)
        on_drag_end (drag_ids[c]);
}

void OrvaneAudioProcessor::apply_source_diff (const model::SourceDiff& diff)
{
    // The base call can change which slot the session uses, so the index is read before and after
    // it.
    const int old_index = current_session != nullptr ? current_session->source_index : -1;
    {
        const std::lock_guard<std::mutex> guard (source_lock);
        networking::OrvaneRendererHandler::apply_source_diff (diff);
    }
    const int new_index = current_session != nullptr ? current_session->source_index : -1;

    // A diff without name, channel or colour stops here, so a stream of moves costs no meter work.
    if (!diff.__isset.name && !diff.__isset.channel && !diff.__isset.colour)
        return;

    // When a session moves from slot 3 to slot 7, slot 3 loses its label and its entries and gets
    // channel -1; below, slot 7 gets channel 7 and its meter the name and colour.
    if (old_index >= 0 && old_index != new_index && old_index < num_sources)
    {
        input_analyzer->clear_label (static_cast<std::size_t> (old_index));
        end_entries_of (old_index);
        const std::lock_guard<std::mutex> guard (source_lock);
        sources[static_cast<std::size_t> (old_index)].channel = -1;
    }
    if (new_index < 0 || new_index >= num_sources)
        return;

    const auto slot = static_cast<std::size_t> (new_index);
    {
        const std::lock_guard<std::mutex> guard (source_lock);
        sources[slot].channel = new_index;
    }
    input_analyzer->set_label (slot, sources[slot].name);
    input_analyzer->set_colour (slot, meter_colour (sources[slot].colour));
}

void OrvaneAudioProcessor::on_client_disconnected (const protocol_ptr& protocol, const boost::system::error_code& error)
{
    const auto found = sessions.find (protocol);
    if (found != sessions.end())
    {
        const int index = found->second->source_index;
        if (index >= 0)
        {
            // Entries end first, while the slot still carries its channel; nothing here
            // holds a lock that the audio thread waits for.
            end_entries_of (get_source (index).channel);
            if (index < num_sources)
                input_analyzer->clear_label (static_cast<std::size_t> (index));
        }
    }
    // The audio thread only tries this lock, so a block during the base call uses older source
    // data but does not go silent.
    const std::lock_guard<std::mutex> guard (source_lock);
    networking::OrvaneRendererHandler::on_client_disconnected (protocol, error);
}

OrvaneAudioProcessor::Source& OrvaneAudioProcessor::get_source (int slot)
{
    // The return type needs a real object, so a bad index gets a shared spare one; writes to it
    // reach no slot.
    if (slot < 0 || slot >= num_sources)
    {
        jassertfalse;
        // Whatever an earlier caller wrote into it is gone.
        race_condition_party_source = Source();
        return race_condition_party_source;
    }
    auto& source = sources[static_cast<std::size_t> (slot)];
    // A slot's channel is its own index or -1, which lets one number address slot, input and
    // meter.
    jassert (source.channel == slot || source.channel == -1);
    return source;
}
