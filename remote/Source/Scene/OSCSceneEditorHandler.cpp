/*
 * Keeps a local copy of the renderer's scene and links the two both ways. A reply passes through
 * sceneReceived: pointers to vanished or changed sources are released, the slots are updated by
 * apply, drag ages advance, and then the callbacks run. In the other direction on_drag moves the
 * local source at once and sends its position. update has to be called again and again, because it
 * both requests the next scene and reports whether replies still come.
 */
#include "Scene/OSCSceneEditorHandler.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "orvn_osc/Osc_address_table.h"

namespace orvn::remote
{
namespace
{
    // OSC channels count from 1; anything that is not a channel at all stays out of range.
    int model_channel (int osc_channel)
    {
        // Channel 1 becomes 0 and 0 becomes -1. INT_MIN has no smaller int, so it is mapped to -2
        // without subtracting.
        return osc_channel > INT_MIN ? osc_channel - 1 : -2;
    }

    void keep_if_finite (float& kept, float received)
    {
        if (std::isfinite (received))
            kept = received;
    }
} // namespace

OSCSceneEditorHandler::OSCSceneEditorHandler (ORVNOSCClient& client_, Clock now_)
    : client (client_), now (std::move (now_))
{
    // Has to happen before a scene arrives: later growth within this capacity leaves the elements
    // where they are.
    sources.reserve (static_cast<std::size_t> (Scene::max_sources));
    client.addListener (this);
}

OSCSceneEditorHandler::~OSCSceneEditorHandler()
{
    client.removeListener (this);
}

void OSCSceneEditorHandler::release_channel (int channel)
{
    if (!valid_channel (channel))
        return;
    const auto slot = static_cast<std::size_t> (channel);
    // In these tables -1 means no pointer; another value is the id with which the hover, focus or
    // drag is ended.
    if (hover_ids[slot] != -1)
        on_hover_end (hover_ids[slot]);
    if (focus_ids[slot] != -1)
        on_blur (focus_ids[slot]);
    if (drag_ids[slot] != -1)
        on_drag_end (drag_ids[slot]);
}

// Must run before `sources` changes, while the tables still match the old channels. With local
// channels 0, 1, 2 and received OSC channels 1 and 3, slot 1 differs and slot 2 is gone, so
// channels 1 and 2 are released.
void OSCSceneEditorHandler::release_stale_pointers (const Scene& scene)
{
    const std::size_t local = sources.size(), received = scene.sources.size();
    // Growing past what was reserved would move every element under the tables.
    if (received > sources.capacity())
    {
        for (const auto& source : sources)
            release_channel (source.channel);
        return;
    }
    for (std::size_t k = 0; k < local; ++k)
        if (k >= received || model_channel (scene.sources[k].channel) != sources[k].channel)
            release_channel (sources[k].channel);
}

void OSCSceneEditorHandler::apply (Source& local, const orvn::Source& received)
{
    const int channel = local.channel;
    bool held = false;
    // Only channels a pointer can hold are tracked, so a renderer cannot grow the table.
    if (valid_channel (channel))
    {
        const bool dragged = is_dragged (channel);
        // try_emplace leaves an existing age alone. on_drag sets it to 0, so once a drag is over
        // the scenes seen at ages 0, 1 and 2 are ignored and the next one counts.
        const int age = dragAge.try_emplace (channel, 0).first->second;
        held = dragged || age < held_scenes;
    }
    const auto& p = received.position;
    // A position the renderer cannot have meant keeps the last one (a new slot's is the origin).
    if (!held && std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.z))
    {
        // Renderer position (1, 2, 3) becomes (1, 3, -2) here; on_drag applies the inverse before
        // sending.
        local.position.__set_x (static_cast<double> (p.x));
        local.position.__set_y (static_cast<double> (p.z));
        local.position.__set_z (-static_cast<double> (p.y));
    }
    local.colour.__set_red (static_cast<double> (received.colour.x));
    local.colour.__set_green (static_cast<double> (received.colour.y));
    local.colour.__set_blue (static_cast<double> (received.colour.z));
    local.__set_name (received.name.toStdString());
    local.__set_channel (model_channel (received.channel));
}

void OSCSceneEditorHandler::sceneReceived (const Scene& scene)
{
    lastSceneTime = now();
    release_stale_pointers (scene);

    const std::vector<Source> before = sources;
    sources.resize (scene.sources.size());
    for (std::size_t k = 0; k < sources.size(); ++k)
        apply (sources[k], scene.sources[k]);
    // Ages advance after the slots were applied, so the first scene after a drag still sees 0;
    // stopping at INT_MAX avoids overflow.
    for (auto& [channel, age] : dragAge)
        if (age < INT_MAX)
            ++age;

    if (sources.size() != before.size())
    {
        if (onSourcesChanged)
            onSourcesChanged();
    }
    else if (onSourceChanged)
    {
        for (std::size_t k = 0; k < sources.size(); ++k)
            if (!(before[k] == sources[k]))
            {
                // The old state goes out before the new one, so a listener learns both the place
                // left and the place taken.
                onSourceChanged (before[k]);
                onSourceChanged (sources[k]);
            }
    }

    // Non-finite parts of the transform keep their last value, here and in what is shown.
    const auto& t = scene.transform;
    keep_if_finite (globalTransform.sx, t.scale.x);
    keep_if_finite (globalTransform.sy, t.scale.y);
    keep_if_finite (globalTransform.sz, t.scale.z);
    keep_if_finite (globalTransform.rx, t.rotation.x);
    keep_if_finite (globalTransform.ry, t.rotation.y);
    keep_if_finite (globalTransform.rz, t.rotation.z);
    keep_if_finite (globalTransform.tx, t.translation.x);
    keep_if_finite (globalTransform.ty, t.translation.y);
    keep_if_finite (globalTransform.tz, t.translation.z);

    if (onOscSourceCount)
        onOscSourceCount (scene.oscSourceCount);
    if (onTransform)
    {
        const auto& g = globalTransform;
        orvn::Transform shown;
        shown.scale = {g.sx, g.sy, g.sz};
        shown.rotation = {g.rx, g.ry, g.rz};
        shown.translation = {g.tx, g.ty, g.tz};
        onTransform (shown);
    }
}

void OSCSceneEditorHandler::for_each_source (const std::function<bool (const Source&)>& fn)
{
    for (const auto& source : sources)
        if (!fn (source))
            return;
}

Matrix44f OSCSceneEditorHandler::get_source_transform() const
{
    // The leading :: picks the free function; without it the name would find this member.
    return ::get_source_transform (globalTransform);
}

// Sources are recognised by address, so this needs the reference that for_each_source handed out;
// a copy is ignored.
void OSCSceneEditorHandler::on_drag (const Source& source, const Position& position, int)
{
    // Only the view's own sources can be moved, and only to a place the renderer can take.
    const auto found = std::find_if (sources.begin(), sources.end(), [&] (const Source& s) { return &s == &source; });
    if (found == sources.end() || !valid_channel (found->channel) || !std::isfinite (position.x) ||
        !std::isfinite (position.y) || !std::isfinite (position.z))
        return;
    found->position = position;
    dragAge[found->channel] = 0;
    client.send (juce::OSCMessage (juce::OSCAddressPattern (address_of (Osc_handler::source_position)),
                                   static_cast<juce::int32> (found->channel + 1),
                                   static_cast<float> (position.x),
                                   static_cast<float> (-position.z),
                                   static_cast<float> (position.y)));
}

bool OSCSceneEditorHandler::update()
{
    client.send (juce::OSCMessage (juce::OSCAddressPattern (address_of (Osc_handler::get_scene))));
    // The answer concerns scenes already received, not the one just requested: with the last at
    // 5000 ms, 5999 gives true and 6000 gives false.
    return now() - lastSceneTime < silence_ms;
}
} // namespace orvn::remote
