// Feeds arbitrary datagrams through the OSC decoder into the control client's reply
// parser. Nothing may crash, and every record a listener gets must have the whole shape
// its reply announced.
#include <cstddef>
#include <cstdint>

#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc_client/ORVNOSCClient.h"

namespace
{
class Shape_check : public orvn::ORVNOSCClient::Listener
{
public:
    // The callbacks dereference this unchecked, so it must be set before the client is handed a
    // message.
    const juce::OSCMessage* message = nullptr;

    void playerStateReceived (const orvn::PlayerState& state) override
    {
        const auto entries = static_cast<int> (state.playlist.size());
        // Two entries need at least 15 + 11 * 2 = 37 arguments; extra ones are accepted.
        if ((*message)[10].getInt32() != entries || message->size() < 15 + 11 * entries)
            __builtin_trap();
    }

    void sceneReceived (const orvn::Scene& scene) override
    {
        const auto sources = static_cast<int> (scene.sources.size());
        // Three sources need at least 11 + 8 * 3 = 35 arguments.
        if (sources > orvn::Scene::max_sources || (*message)[10].getInt32() != sources ||
            message->size() < 11 + 8 * sources)
            __builtin_trap();
    }

    void presetListReceived (const juce::StringArray& names, const juce::String&) override
    {
        // One argument is not a name; the clamp makes an empty message expect zero names, not -1.
        if (names.size() != juce::jmax (0, message->size() - 1))
            __builtin_trap();
    }
};

void deliver (orvn::ORVNOSCClient& client, Shape_check& check, const juce::OSCBundle::Element& element)
{
    if (element.isMessage())
    {
        check.message = &element.getMessage();
        client.oscMessageReceived (element.getMessage());
        return;
    }
    // Bundles can nest, so the recursion hands over inner messages in order.
    for (const auto& inner : element.getBundle())
        deliver (client, check, inner);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The clock callback returns zero on every call; being static, the client outlives each input.
    static orvn::ORVNOSCClient client (1, [] { return juce::uint32 (0); });
    static Shape_check check;
    // The static initialiser runs once, so later inputs do not add the listener again.
    static const bool registered = (client.addListener (&check), true);
    (void)registered;

    // A UDP length field has 16 bits, so no datagram is longer.
    if (size > 65535)
        return 0;
    const auto element = orvn::decodeOSCPacket (reinterpret_cast<const char*> (data), static_cast<int> (size));
    if (element.has_value())
        deliver (client, check, *element);
    return 0;
}
