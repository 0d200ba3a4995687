// Feeds arbitrary datagrams through the OSC decoder and the control client into the remote's
// scene handler, lets pointers hover, focus and drag what arrived, and paints the remote's
// scene view: numbers that are not finite, channels of any value and lists of up to 4096
// sources that grow and shrink may not crash it or leave a pointer table dangling.
#include <cstddef>
#include <cstdint>

#include "Scene/OSCSceneEditorHandler.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_scene_view/SceneEditor.h"

namespace
{
void deliver (orvn::ORVNOSCClient& client, const juce::OSCBundle::Element& element)
{
    if (element.isMessage())
    {
        client.oscMessageReceived (element.getMessage());
        return;
    }
    for (const auto& inner : element.getBundle())
        deliver (client, inner);
}

// Each pointer takes the source its byte picks, as the view's pointer steps would.
void hold_sources (orvn::remote::OSCSceneEditorHandler& handler, const uint8_t* data, size_t size)
{
    const auto& sources = handler.get_sources();
    if (sources.empty())
        return;
    for (int id = 0; id < 3; ++id)
    {
        const auto pick = size > 0 ? data[static_cast<size_t> (id) % size] : 0;
        const auto& source = sources[pick % sources.size()];
        if (!Scene_editor_handler::valid_channel (source.channel))
            continue;
        if (handler.hovered_source (id) == nullptr && !handler.is_hovered (source.channel))
            handler.on_hover_begin (source, id);
        if (handler.focused_source (id) == nullptr && !handler.is_focused (source.channel))
            handler.on_focus (source, id);
        if (id == 2 && handler.dragged_source (id) == nullptr && !handler.is_dragged (source.channel))
            handler.on_drag_begin (source, id);
    }
    // Every pointer still points at a live source of its channel.
    for (int id = 0; id < Scene_editor_handler::num_ids; ++id)
        for (const auto* held : {handler.hovered_source (id), handler.focused_source (id), handler.dragged_source (id)})
            if (held != nullptr && (held < sources.data() || held >= sources.data() + sources.size()))
                __builtin_trap();
}

juce::uint32 no_milliseconds()
{
    return 0;
}

double no_time()
{
    return 0.0;
}

struct Harness
{
    juce::ScopedJuceInitialiser_GUI juce_running;
    orvn::ORVNOSCClient client{1, no_milliseconds};
    orvn::remote::OSCSceneEditorHandler handler{client, no_time};
    SceneEditor view{&handler, nullptr, Scene_view_options{true}};
    juce::Image image{juce::Image::ARGB, 690, 405, true};
    Harness()
    {
        view.setAllowSourceEditing (true);
        view.setSize (1380, 810);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: the framework must not shut down under it.
    static auto* const harness = new Harness;

    if (size > 65535)
        return 0;
    const auto element = orvn::decodeOSCPacket (reinterpret_cast<const char*> (data), static_cast<int> (size));
    if (!element.has_value())
        return 0;
    deliver (harness->client, *element);
    hold_sources (harness->handler, data, size);
    harness->view.timerCallback();
    juce::Graphics g (harness->image);
    g.addTransform (juce::AffineTransform::scale (0.5f));
    harness->view.paintEntireComponent (g, false);
    return 0;
}
