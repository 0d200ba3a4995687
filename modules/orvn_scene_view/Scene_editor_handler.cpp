/*
 * Records which pointer id hovers, focuses or drags which source. Each of the three states has a
 * pair of tables, one from id to source and one from channel to id, and add_source and
 * remove_source change both together so that lookups from either side agree. An id holds at most
 * one source per state, and a channel at most one id. Nothing here locks; callers arrange that.
 */
#include "Scene_editor_handler.h"

#include <algorithm>

#include <juce_core/juce_core.h>

Scene_editor_handler::Scene_editor_handler()
{
    // -1 marks a free channel; a zero-filled table would read as held by id 0.
    hover_ids.fill (-1);
    focus_ids.fill (-1);
    drag_ids.fill (-1);
}

void Scene_editor_handler::on_hover_begin (const Source& source, int id)
{
    add_source (source, id, hover_sources, hover_ids);
}

void Scene_editor_handler::on_hover_end (int id)
{
    remove_source (id, hover_sources, hover_ids);
}

void Scene_editor_handler::on_focus (const Source& source, int id)
{
    add_source (source, id, focus_sources, focus_ids);
}

void Scene_editor_handler::on_blur (int id)
{
    remove_source (id, focus_sources, focus_ids);
}

void Scene_editor_handler::on_drag_begin (const Source& source, int id)
{
    add_source (source, id, drag_sources, drag_ids);
}

// Dragging changes no table, so the base has nothing to do; a derived handler can act on the
// position.
void Scene_editor_handler::on_drag (const Source&, const Position&, int) {}

void Scene_editor_handler::on_drag_end (int id)
{
    remove_source (id, drag_sources, drag_ids);
}

namespace
{
bool holds_channel (const Scene_editor_handler::Id_table& ids, int channel)
{
    // A channel out of range stops a debug build and counts as not held in a release build.
    if (!Scene_editor_handler::valid_channel (channel))
    {
        jassertfalse;
        return false;
    }
    return ids[static_cast<std::size_t> (channel)] != -1;
}

const Scene_editor_handler::Source* held_by (const Scene_editor_handler::Source_table& sources, int id)
{
    if (!Scene_editor_handler::valid_id (id))
    {
        jassertfalse;
        return nullptr;
    }
    return sources[static_cast<std::size_t> (id)];
}
} // namespace

bool Scene_editor_handler::is_dragged (int channel) const
{
    return holds_channel (drag_ids, channel);
}

bool Scene_editor_handler::is_hovered (int channel) const
{
    return holds_channel (hover_ids, channel);
}

bool Scene_editor_handler::is_focused (int channel) const
{
    return holds_channel (focus_ids, channel);
}

const Scene_editor_handler::Source* Scene_editor_handler::dragged_source (int id) const
{
    return held_by (drag_sources, id);
}

const Scene_editor_handler::Source* Scene_editor_handler::hovered_source (int id) const
{
    return held_by (hover_sources, id);
}

const Scene_editor_handler::Source* Scene_editor_handler::focused_source (int id) const
{
    return held_by (focus_sources, id);
}

// Refuses a conflicting hold instead of replacing it, so the caller has to end the old one first.
// A refusal leaves both tables untouched.
void Scene_editor_handler::add_source (const Source& source, int id, Source_table& sources, Id_table& ids)
{
    if (!valid_id (id) || !valid_channel (source.channel))
    {
        jassertfalse;
        return;
    }
    const auto slot = static_cast<std::size_t> (id);
    const auto channel = static_cast<std::size_t> (source.channel);
    // Both tables are searched, so a leftover entry in either one is enough to refuse.
    const bool id_taken = sources[slot] != nullptr || std::find (ids.begin(), ids.end(), id) != ids.end();
    const bool source_taken =
        ids[channel] != -1 ||
        std::any_of (sources.begin(),
                     sources.end(),
                     [&] (const Source* held) { return held != nullptr && held->channel == source.channel; });
    if (id_taken || source_taken)
    {
        jassertfalse;
        return;
    }
    // Keeps the address, not a copy: the record must stay in place until the hold ends. Id 2
    // taking channel 5 sets sources[2] to the record and ids[5] to 2.
    sources[slot] = &source;
    ids[channel] = id;
}

void Scene_editor_handler::remove_source (int id, Source_table& sources, Id_table& ids)
{
    if (!valid_id (id))
    {
        jassertfalse;
        return;
    }
    const auto slot = static_cast<std::size_t> (id);
    const Source* held = sources[slot];
    if (held == nullptr)
    {
        jassertfalse;
        return;
    }
    // The entry was keyed by the channel it had then; find it by id in case the record moved on.
    const auto found = std::find (ids.begin(), ids.end(), id);
    jassert (valid_channel (held->channel) && found != ids.end() &&
             static_cast<int> (found - ids.begin()) == held->channel);
    // Both entries are cleared even if the record's channel has changed meanwhile; otherwise the
    // old channel would stay held and refuse later pointers.
    if (found != ids.end())
        *found = -1;
    sources[slot] = nullptr;
}
