/*
 * Talks OSC with the program over one UDP socket, whose bound port is where the replies are read.
 * A request is a send followed by reads until a message with the expected address arrives or the
 * time limit passes. The scene query builds on such a request and checks the reply's layout before
 * it picks values out of it.
 */
#include "Osc_control.h"

#include "orvn_osc/OSCMessageEncoder.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc/Osc_address_table.h"

namespace program_bench
{
Osc_control::Osc_control (int program_port_) : program_port (program_port_), socket (false)
{
    // Port 0 lets the system choose a free port, so no fixed number can clash.
    socket.bindToPort (0, "127.0.0.1");
}

void Osc_control::send (const juce::OSCMessage& message)
{
    std::vector<char> bytes;
    // A message that cannot be encoded is dropped without notice; a request for it then simply
    // runs into its limit.
    if (orvn::encodeOSCMessage (message, bytes))
        socket.write ("127.0.0.1", program_port, bytes.data(), int (bytes.size()));
}

std::optional<juce::OSCMessage> Osc_control::request (const juce::OSCMessage& message,
                                                      const juce::String& reply_address,
                                                      std::chrono::milliseconds limit)
{
    send (message);
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<char> buffer (65536);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
    {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (end - now).count();
        // The cast rounds down, so with 0.4 ms left the wait would be 0; at least 1 ms keeps the
        // loop from spinning.
        if (socket.waitUntilReady (true, int (std::max<long long> (1, wait))) != 1)
            continue;
        const int size = socket.read (buffer.data(), int (buffer.size()), false);
        if (size <= 0)
            continue;
        auto element = orvn::decodeOSCPacket (buffer.data(), size);
        // Datagrams that do not decode, bundles and other addresses are discarded, and the
        // deadline stays where it was.
        if (element.has_value() && element->isMessage() &&
            element->getMessage().getAddressPattern().toString() == reply_address)
            return element->getMessage();
    }
    return std::nullopt;
}

std::optional<std::vector<Osc_control::Scene_source>> Osc_control::scene()
{
    using orvn::Osc_handler;
    const auto reply = request (juce::OSCMessage (orvn::address_of (Osc_handler::get_scene)),
                                orvn::reply_of (Osc_handler::get_scene),
                                std::chrono::seconds (1));
    // The transform (9 floats), the proxy count, the source count, then per source its
    // position and colour (6 floats), name and id.
    if (!reply.has_value() || reply->size() < 11 || !(*reply)[10].isInt32())
        return std::nullopt;
    const int count = (*reply)[10].getInt32();
    // The size must match exactly, which keeps the indexing below in range: 64 sources need 11 + 8
    // * 64 = 523 arguments.
    if (reply->size() != 11 + 8 * count)
        return std::nullopt;
    std::vector<Scene_source> sources;
    for (int i = 0; i < count; ++i)
    {
        const int at = 11 + 8 * i;
        if (!(*reply)[at].isFloat32() || !(*reply)[at + 7].isInt32())
            return std::nullopt;
        sources.push_back ({(*reply)[at + 7].getInt32(), (*reply)[at].getFloat32()});
    }
    return sources;
}
} // namespace program_bench
