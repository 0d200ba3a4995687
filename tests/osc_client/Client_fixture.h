/*
 * Supplies both ends of a client test: Renderer_socket receives what the client sends and answers
 * it, and Reply_log records what the client hands to its listeners. A test usually aims a client
 * at the socket's port, takes a request with receive, answers with send_to, runs the message loop
 * and compares the logged lines. The add helper builds the longer replies.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Loopback_socket.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "osc/Osc_test_support.h"

namespace orvn::testing
{
// Appends arguments, each keeping its own type.
template <typename... Args> void add (juce::OSCMessage& message, Args&&... args)
{
    (message.addArgument (juce::OSCArgument (std::forward<Args> (args))), ...);
}

// Writes each reply it gets as one line of text, for comparison with a table.
class Reply_log : public ORVNOSCClient::Listener
{
public:
    // Flags are printed as 0 or 1, and directOut and hasAutomation stand together without a space,
    // so "10" in an entry means on and off, not ten. The tests compare whole lines, so a change to
    // this format breaks their expected text.
    void playerStateReceived (const PlayerState& s) override
    {
        auto line = juce::String ("player position=") + juce::String (s.position) +
                    " playing=" + juce::String ((int)s.playing) + " speed=" + juce::String (s.speed) +
                    " index=" + juce::String (s.currentIndex) + " ltc=" + juce::String ((int)s.ltcSync) + "/" +
                    juce::String (s.ltcChannel) + "/" + juce::String (s.numInputChannels) +
                    " rate=" + juce::String (s.frameRate) + " tc=" + s.timecode.toString() +
                    " entries=" + juce::String ((int)s.playlist.size());
        for (const auto& e : s.playlist)
            line << " [" << e.name << " " << e.gain << " " << (int)e.directOut << (int)e.hasAutomation << " "
                 << e.duration << " " << e.audioChannels << "/" << e.automationChannels << " " << e.start.toString()
                 << "]";
        lines.push_back (line.toStdString());
    }

    void sceneReceived (const Scene& scene) override
    {
        const auto& t = scene.transform;
        // The line leaves out the y values and most of the rotation, so a test cannot see a change
        // in those.
        auto line = juce::String ("scene scale=") + juce::String (t.scale.x) + "," + juce::String (t.scale.z) +
                    " rotation=" + juce::String (t.rotation.x) + " translation=" + juce::String (t.translation.x) +
                    "," + juce::String (t.translation.z) + " osc=" + juce::String (scene.oscSourceCount) +
                    " sources=" + juce::String ((int)scene.sources.size());
        // Calling back() on an empty vector is undefined, so a scene without sources gets no
        // "last" text. With several sources just the last is written.
        if (!scene.sources.empty())
        {
            const auto& last = scene.sources.back();
            line << " last=" << last.name << "@" << last.channel << " " << last.position.z << " " << last.colour.x;
        }
        lines.push_back (line.toStdString());
    }

    void presetListReceived (const juce::StringArray& names, const juce::String& current) override
    {
        // The quotes make an empty current name visible as ''.
        lines.push_back (("presets current='" + current + "' names=" + names.joinIntoString (",")).toStdString());
    }

    void masterGainReceived (float gain) override { lines.push_back ("gain " + juce::String (gain).toStdString()); }
    void masterMutedReceived (bool muted) override { lines.push_back (muted ? "muted 1" : "muted 0"); }
    void pongReceived (int round_trip) override { lines.push_back ("pong " + std::to_string (round_trip)); }

    // Lines stand in order of arrival and have no lock, so read them on the thread that runs the
    // callbacks.
    std::vector<std::string> lines;
};

// Plays the renderer: a loop-back socket on an ephemeral port that the client sends to.
class Renderer_socket
{
public:
    // Port 0 lets the system choose. Passing another socket's port with a different loop-back
    // address puts two renderers on one port number. A failed bind does not throw; it leaves bound
    // false for the test to check.
    explicit Renderer_socket (const char* address = "127.0.0.1", int port = 0)
    {
        bound = orvn_test::bind_loopback (socket, port, address);
    }

    int port() const { return socket.getBoundPort(); }

    // The next datagram decoded, with its sender, or nothing within `timeout_ms`.
    std::optional<juce::OSCMessage> receive (int timeout_ms = 2000)
    {
        // The wait gives 1 when data is ready, 0 on timeout and -1 on error. A timeout of 0 just
        // polls.
        if (socket.waitUntilReady (true, timeout_ms) != 1)
            return std::nullopt;
        // Larger than any UDP datagram, so none is cut short.
        char buffer[65536];
        const auto size = socket.read (buffer, sizeof (buffer), false, last_sender_ip, last_sender_port);
        const auto element = decodeOSCPacket (buffer, size);
        // A bundle or undecodable packet is consumed and also gives nothing, so an empty result
        // does not prove that no datagram came.
        if (!element.has_value() || !element->isMessage())
            return std::nullopt;
        return element->getMessage();
    }

    // Sends through the bound socket, so the reply comes from the very port the client sends to;
    // the client ignores replies from other ports. A failed ASSERT_TRUE leaves just this method,
    // and the caller goes on.
    void send_to (int port_to, const juce::OSCMessage& message, const juce::String& ip = "127.0.0.1")
    {
        juce::OSCSender sender;
        ASSERT_TRUE (sender.connectToSocket (socket, ip, port_to));
        ASSERT_TRUE (sender.send (message));
    }

    juce::DatagramSocket socket;
    bool bound = false;
    // Set by receive, so the sender's address and port mean something only once a datagram has
    // been read.
    juce::String last_sender_ip;
    int last_sender_port = 0;
};
} // namespace orvn::testing
