// Feeds arbitrary datagrams through the OSC decoder and the control client into the remote's
// PLAYER page, then paints the page: nothing the renderer sends (values that are not finite,
// huge counts, rows that are not there) may crash it or read outside its rows.
#include <cstddef>
#include <cstdint>

#include "Player/PlayerComponent.h"
#include "orvn_osc/OSCPacketDecoder.h"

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kept for the whole run and never destroyed: the framework must not shut down under it.
    struct Harness
    {
        juce::ScopedJuceInitialiser_GUI juce_running;
        orvn::ORVNOSCClient client{1, [] { return juce::uint32 (0); }};
        orvn::remote::PlayerComponent player{client};
        juce::Image image{juce::Image::ARGB, 740, 430, true};
    };
    static auto* const harness = new Harness;
    auto& client = harness->client;
    auto& player = harness->player;
    auto& image = harness->image;

    if (size > 65535)
        return 0;
    const auto element = orvn::decodeOSCPacket (reinterpret_cast<const char*> (data), static_cast<int> (size));
    if (!element.has_value())
        return 0;
    deliver (client, *element);
    // Cells are rebound now, as the table would on its next pass, then drawn.
    player.getPlaylistTable().updateContent();
    player.getPlaylistTable().selectRow (player.getPlaylistTable().getNumRows() - 1);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (0.5f));
    player.paintEntireComponent (g, false);
    return 0;
}
