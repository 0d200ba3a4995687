#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Network/OSC/Server/ORVNOSCServer.h"
#include "common/Loopback_socket.h"
#include "orvn_osc/OSCMessageEncoder.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "osc/Osc_test_support.h"

namespace osc_server_test
{
// Every line the server logs, from any thread.
struct Recorded_log : OSCLogger
{
    using OSCLogger::log;
    void log (const std::string& message) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        lines.push_back (message);
    }
    // Hands over the lines and leaves the list empty in one locked step, so each call returns just
    // what was logged since the last one.
    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return std::exchange (lines, {});
    }
    // Counts lines equal to the whole text; a line that merely contains it does not count.
    std::size_t count (const std::string& text)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return static_cast<std::size_t> (std::count (lines.begin(), lines.end(), text));
    }
    std::size_t size()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return lines.size();
    }
    // Guards lines in the methods above. Code that reads lines directly does not take it, so it
    // must do so while nothing is being logged.
    std::mutex mutex;
    std::vector<std::string> lines;
};

inline std::string number (double value)
{
    // Writes six decimals, then drops the trailing zeros and after them a bare point: 0.5 goes
    // from "0.500000" to "0.5", and 10 from "10.000000" over "10." to "10". The point stops the
    // first trim, so the zeros of a whole number survive.
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").toStdString();
}

// A player that writes each call it gets as a line of text and answers with a set state.
struct Recording_player : Osc_player
{
    // Keeps a reference to the caller's list, which must outlive the player.
    explicit Recording_player (std::vector<std::string>& effects) : effects (effects) {}

    void play() override { effects.push_back ("play"); }
    void stop() override { effects.push_back ("stop"); }
    void pause() override { effects.push_back ("pause"); }
    void nextTrack() override { effects.push_back ("next"); }
    void previousTrack() override { effects.push_back ("previous"); }
    int item_count() const override { return static_cast<int> (entries.size()); }
    void setCurrentItem (int index) override { effects.push_back ("track " + std::to_string (index)); }
    // std::to_string turns a bool into a digit, so the line reads "scrubbing 1" or "scrubbing 0".
    // The other flags are written the same way.
    void set_scrubbing (bool on) override { effects.push_back ("scrubbing " + std::to_string (on)); }
    void set_was_playing_before_scrub (bool on) override { effects.push_back ("was_playing " + std::to_string (on)); }
    void setPosition (double seconds, bool now) override
    {
        // A call with 12.5 and true gives "seek 12.5 now"; with false the last word is left out.
        effects.push_back ("seek " + number (seconds) + (now ? " now" : ""));
    }
    void set_random (bool on) override { effects.push_back ("random " + std::to_string (on)); }
    void set_repeat (bool on) override { effects.push_back ("repeat " + std::to_string (on)); }
    void set_tc_lock (bool on) override { effects.push_back ("tc_lock " + std::to_string (on)); }
    void set_ltc_channel (int channel) override { effects.push_back ("ltc_channel " + std::to_string (channel)); }
    // Commands do not change this: after play() the state is still what the test put into current.
    State state() const override { return current; }
    std::vector<Entry> playlist (std::size_t max_entries) const override
    {
        // Taking the smaller of the two counts keeps the end iterator inside entries when more are
        // asked for than exist.
        return {entries.begin(),
                entries.begin() + static_cast<std::ptrdiff_t> (std::min (max_entries, entries.size()))};
    }

    std::vector<std::string>& effects;
    State current;
    std::vector<Entry> entries;
};

// The renderer side: records what the server asks of it.
struct Recording_host : Osc_server_host, Proxy_source_host
{
    float get_master_gain() const override { return gain; }
    bool is_master_muted() const override { return muted; }
    void setMasterGain (float value) override
    {
        // Stored as well as recorded, so get_master_gain then returns what the server last set.
        // The mute below works alike.
        gain = value;
        effects.push_back ("gain " + number (value));
    }
    void setMasterMute (bool value) override
    {
        muted = value;
        effects.push_back ("mute " + std::to_string (value));
    }
    Preset_load_result loadPreset (const juce::String& name) override
    {
        // Recorded before the answer is chosen, so a refused name leaves a line too. A name in
        // invalid_names is refused whatever preset_answer says.
        effects.push_back ("preset " + name.toStdString());
        return invalid_names.contains (name) ? Preset_load_result::invalid_name : preset_answer;
    }
    juce::File getPresetDirectory() override { return presets.getFile(); }
    juce::String current_preset_name() override { return preset_name; }
    void apply_global_transform (const Transform& t) override
    {
        // Nine numbers in a fixed order, s, r and t with x, y, z in each: ones for s and zeros
        // elsewhere give "transform 1 1 1 0 0 0 0 0 0".
        effects.push_back ("transform " + number (t.sx) + " " + number (t.sy) + " " + number (t.sz) + " " +
                           number (t.rx) + " " + number (t.ry) + " " + number (t.rz) + " " + number (t.tx) + " " +
                           number (t.ty) + " " + number (t.tz));
    }
    void apply_reference_point (float x, float y, float z) override
    {
        effects.push_back ("reference " + number (x) + " " + number (y) + " " + number (z));
    }
    void for_each_live_source (const std::function<void (const zk::orvane::model::Source&)>& fn) override
    {
        // The callback gets a reference into sources, so it must not add or remove entries during
        // the walk.
        for (const auto& source : sources)
            fn (source);
    }
    int input_channel_count() const override { return input_channels; }
    Osc_player& osc_player() override { return player; }
    void osc_alert (const juce::String& message) override { alerts.push_back (message.toStdString()); }

    int link_port() const override { return 0; }
    void drag_sources_to (const std::vector<Channel_position>&) override {}

    // Declared ahead of player, which is built with a reference to it: members are constructed in
    // this order and destroyed in reverse.
    std::vector<std::string> effects;
    Recording_player player{effects};
    float gain = 1.0f;
    bool muted = false;
    Preset_load_result preset_answer = Preset_load_result::not_found;
    juce::StringArray invalid_names;
    juce::String preset_name;
    juce::TemporaryFile presets;
    std::vector<zk::orvane::model::Source> sources;
    int input_channels = 8;
    std::vector<std::string> alerts;
};

// A peer on its own loopback socket that sends to the server and reads what comes back.
class Peer
{
public:
    // A constructor cannot use the ASSERT macros, so the outcome is kept in bound for the
    // fixture's SetUp to check.
    explicit Peer (const char* address = "127.0.0.1") { bound = orvn_test::bind_loopback (socket, 0, address); }

    void send_bytes (int port, const std::string& bytes, const char* to = "127.0.0.1")
    {
        // A failed ASSERT leaves only this function. The calling test goes on, with the failure
        // recorded.
        ASSERT_EQ (socket.write (to, port, bytes.data(), static_cast<int> (bytes.size())),
                   static_cast<int> (bytes.size()));
    }

    void send (int port, const juce::OSCMessage& message, const char* to = "127.0.0.1")
    {
        std::vector<char> bytes;
        ASSERT_TRUE (orvn::encodeOSCMessage (message, bytes));
        send_bytes (port, std::string (bytes.data(), bytes.size()), to);
    }

    // The next datagram within `timeout_ms`, with where it came from.
    std::optional<std::string> receive_bytes (int timeout_ms)
    {
        // A timeout gives 0 and a socket error -1; both end as no datagram.
        if (socket.waitUntilReady (true, timeout_ms) != 1)
            return std::nullopt;
        // Larger than any UDP datagram over IPv4, so none is cut short.
        std::string buffer (65536, '\0');
        const auto size = socket.read (buffer.data(), static_cast<int> (buffer.size()), false, from_ip, from_port);
        // Zero is a valid size: an empty datagram comes back as an empty string, not as nullopt.
        if (size < 0)
            return std::nullopt;
        buffer.resize (static_cast<std::size_t> (size));
        return buffer;
    }

    std::optional<juce::OSCMessage> receive (int timeout_ms)
    {
        const auto bytes = receive_bytes (timeout_ms);
        if (!bytes.has_value())
            return std::nullopt;
        auto element = orvn::decodeOSCPacket (bytes->data(), static_cast<int> (bytes->size()));
        // A bundle or undecodable bytes also give nullopt, like a timeout, and the datagram is
        // gone from the socket by then.
        if (!element.has_value() || !element->isMessage())
            return std::nullopt;
        return element->getMessage();
    }

    // The next message, running the message loop (where the server answers) meanwhile.
    std::optional<juce::OSCMessage> await (int timeout_ms = 2000)
    {
        // Polls with no wait, because blocking on the socket would hold up the message loop that
        // has to produce the reply.
        orvn::testing::pump_until ([&] { return socket.waitUntilReady (true, 0) == 1; }, timeout_ms);
        return receive (0);
    }

    // Sends a ping and runs the message loop until its pong is back: everything sent
    // before it has been handled then.
    bool settle (int port, int timeout_ms = 5000)
    {
        // A fresh token for each ping keeps a late pong from an earlier call from ending this one.
        const auto token = ++pings;
        send (port, juce::OSCMessage ("/orvn/ping", (juce::int32)token));
        return orvn::testing::pump_until (
            [&]
            {
                if (socket.waitUntilReady (true, 0) != 1)
                    return false;
                // Each datagram read here that is not the awaited pong is dropped. A test that
                // wants an earlier reply has to read it before it calls settle.
                const auto reply = receive (0);
                return reply.has_value() && reply->getAddressPattern().toString() == "/orvn/pong" &&
                       reply->size() == 1 && (*reply)[0].isInt32() && (*reply)[0].getInt32() == token;
            },
            timeout_ms);
    }

    juce::DatagramSocket socket;
    bool bound = false;
    // Address and port of the sender of the last datagram read; the next read overwrites both.
    juce::String from_ip;
    int from_port = 0;
    // Starts far above the small numbers that tests ping with by hand, such as 1; the first settle
    // sends 1000001.
    int pings = 1000000;
};

// A server on an ephemeral loopback port over recording collaborators.
class Server_fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.presets.getFile().createDirectory();
        // The host is passed twice because it fills two roles, server host and proxy source host.
        // Port 0 asks the system for a free port, so tests do not depend on a particular one.
        server = std::make_unique<ORVNOSCServer> (host, host, log, "127.0.0.1", Osc_server_settings{"127.0.0.1", 0});
        ASSERT_GT (server->listening_port(), 0);
        ASSERT_TRUE (peer.bound);
    }

    void TearDown() override
    {
        // The server goes before the preset folder that its host points it to.
        server.reset();
        host.presets.getFile().deleteRecursively();
    }

    // Needs a live server and gives 0 once its socket is shut down, so a test that resets or
    // closes it saves the number first.
    int port() const { return server->listening_port(); }

    Recording_host host;
    Recorded_log log;
    // Declared after host and log, so it is destroyed before them even if TearDown has not reset
    // it.
    std::unique_ptr<ORVNOSCServer> server;
    Peer peer;
};
} // namespace osc_server_test
