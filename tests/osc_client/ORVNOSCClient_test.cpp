#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <variant>

#include "common/Loopback_socket.h"
#include "osc_client/Client_fixture.h"

namespace
{
using namespace orvn::testing;
using orvn::ORVNOSCClient;

using Value = std::variant<int, float>;

// Two renderers on one port, at 127.0.0.1 and 127.0.0.2 (the program's port is fixed), the
// name "stage" that resolves to the first until the test moves it, and the client's clock.
struct Moving_host
{
    struct Name_server
    {
        std::mutex mutex;
        juce::String address = "127.0.0.1";
        std::atomic<int> lookups{0};
    };

    Moving_host()
    {
        for (int attempt = 0; attempt < 10 && (first == nullptr || !first->bound); ++attempt)
        {
            moved = std::make_unique<Renderer_socket> ("127.0.0.2");
            first = std::make_unique<Renderer_socket> ("127.0.0.1", moved->port());
        }
    }

    orvn::Host_lookup::Resolver resolver() const
    {
        return [names = names] (const juce::String& name)
        {
            ++names->lookups;
            const std::lock_guard<std::mutex> lock (names->mutex);
            return name == "stage" ? names->address : juce::String();
        };
    }

    std::unique_ptr<Renderer_socket> moved, first;
    std::shared_ptr<Name_server> names = std::make_shared<Name_server>();
    std::atomic<juce::uint32> now{5000};
};

struct Command_case
{
    const char* name;
    std::function<void (ORVNOSCClient&)> send;
    const char* address;
    const char* tags;
    std::vector<Value> values;
};

void PrintTo (const Command_case& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<Command_case>& command_cases()
{
    static const std::vector<Command_case> cases{
        {"play", [] (auto& c) { c.player.play(); }, "/orvn/player/play", "", {}},
        {"setTrack", [] (auto& c) { c.player.setTrack (-3); }, "/orvn/player/track", "i", {-3}},
        {"scrubStart", [] (auto& c) { c.player.scrubStart(); }, "/orvn/player/scrub_start", "", {}},
        {"seek", [] (auto& c) { c.player.seek (12.5f); }, "/orvn/player/seek", "f", {12.5f}},
        {"scrubEnd", [] (auto& c) { c.player.scrubEnd(); }, "/orvn/player/scrub_end", "", {}},
        {"setLTCSyncChannel",
         [] (auto& c) { c.player.setLTCSyncChannel (3); },
         "/orvn/player/ltc_sync/channel",
         "i",
         {3}},
        {"setCount", [] (auto& c) { c.sources.setCount (64); }, "/orvn/source/count", "i", {64}},
        {"setGlobalTransform",
         [] (auto& c) { c.setGlobalTransform (1, 2, 3, 4, 5, 6, 7, 8, 9); },
         "/orvn/global_transform",
         "fffffffff",
         {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f}},
        {"setMasterGain", [] (auto& c) { c.setMasterGain (0.25f); }, "/orvn/master/gain", "f", {0.25f}},
        {"setMasterMuted_true", [] (auto& c) { c.setMasterMuted (true); }, "/orvn/master/muted", "i", {1}},
        {"setMasterMuted_false", [] (auto& c) { c.setMasterMuted (false); }, "/orvn/master/muted", "i", {0}},
        {"requestPresetList", [] (auto& c) { c.requestPresetList(); }, "/orvn/get_preset_list", "", {}},
        {"requestPlayerState", [] (auto& c) { c.requestPlayerState(); }, "/orvn/get_player_state", "", {}},
        {"requestMasterGain", [] (auto& c) { c.requestMasterGain(); }, "/orvn/get_master_gain", "", {}},
        {"requestMasterMuted", [] (auto& c) { c.requestMasterMuted(); }, "/orvn/get_master_muted", "", {}},
    };
    return cases;
}

class ORVNOSCClient_commands : public ::testing::TestWithParam<Command_case>
{
};

TEST_P (ORVNOSCClient_commands, send_their_address_and_arguments_unchanged)
{
    const auto& c = GetParam();
    Renderer_socket renderer;
    ASSERT_TRUE (renderer.bound);
    ORVNOSCClient client (renderer.port());
    client.connect ("127.0.0.1", 9000);
    c.send (client);

    const auto message = renderer.receive();
    ASSERT_TRUE (message.has_value());
    EXPECT_EQ (message->getAddressPattern().toString(), c.address);
    std::string tags;
    for (const auto& argument : *message)
        tags += argument.getType();
    EXPECT_EQ (tags, c.tags);
    for (size_t i = 0; i < c.values.size() && i < (size_t)message->size(); ++i)
    {
        if (std::holds_alternative<int> (c.values[i]))
            EXPECT_EQ ((*message)[(int)i].getInt32(), std::get<int> (c.values[i])) << "argument " << i;
        else
            EXPECT_EQ ((*message)[(int)i].getFloat32(), std::get<float> (c.values[i])) << "argument " << i;
    }
    EXPECT_EQ (renderer.last_sender_port, client.getLocalPort());
}

INSTANTIATE_TEST_SUITE_P (ORVNOSCClient,
                          ORVNOSCClient_commands,
                          ::testing::ValuesIn (command_cases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// liblo's dump tool reads what the client sends with an OSC decoder of its own.
TEST (ORVNOSCClient, an_independent_decoder_reads_every_command_as_sent)
{
    if (std::system ("command -v oscdump > /dev/null && command -v timeout > /dev/null") != 0)
        GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    int port = 0;
    {
        juce::DatagramSocket probe;
        ASSERT_TRUE (orvn_test::bind_loopback (probe));
        port = probe.getBoundPort();
    }
    juce::ChildProcess dump;
    ASSERT_TRUE (dump.start (juce::StringArray{"timeout", "3", "oscdump", "-L", juce::String (port)}));
    juce::Thread::sleep (500); // lets it bind

    ORVNOSCClient client (port);
    client.connect ("127.0.0.1", port);
    for (const auto& c : command_cases())
        c.send (client);
    const auto output = dump.readAllProcessOutput();

    juce::StringArray lines;
    lines.addLines (output);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), (int)command_cases().size()) << output;
    for (size_t i = 0; i < command_cases().size(); ++i)
    {
        const auto& c = command_cases()[i];
        juce::String expected = juce::String (c.address) + " " + c.tags;
        for (const auto& value : c.values)
            expected << " "
                     << (std::holds_alternative<int> (value) ? juce::String (std::get<int> (value))
                                                             : juce::String (std::get<float> (value), 6));
        // Each line starts with the arrival time.
        EXPECT_EQ (lines[(int)i].fromFirstOccurrenceOf (" ", false, false).trimEnd(), expected.trimEnd()) << c.name;
    }
}

TEST (ORVNOSCClient, sends_nothing_before_connect)
{
    Renderer_socket renderer;
    ORVNOSCClient client (renderer.port());
    client.setMasterMuted (true);
    client.player.play();
    client.requestPlayerState();
    EXPECT_EQ (client.getLocalPort(), 0);
    EXPECT_FALSE (renderer.receive (300).has_value());
}

TEST (ORVNOSCClient, a_second_connect_keeps_the_local_port_and_replies_still_arrive)
{
    Renderer_socket renderer;
    ORVNOSCClient client (renderer.port());
    Reply_log log;
    client.addListener (&log);

    client.connect ("localhost", 1);
    const auto first_port = client.getLocalPort();
    ASSERT_GT (first_port, 0);
    client.connect ("127.0.0.1", 2);
    EXPECT_EQ (client.getLocalPort(), first_port);

    client.requestPlayerState();
    ASSERT_TRUE (renderer.receive().has_value());
    EXPECT_EQ (renderer.last_sender_port, first_port);

    juce::OSCMessage reply ("/orvn/player_state", 1.5f, 1, 0, 1, 0.5f, 0, 1, 2, 16, 25.0f);
    reply.addInt32 (1);
    orvn::Timecode{1, 2, 3, 4}.toOSC (reply);
    add (reply, juce::String ("Intro"), 0.5f, 1, 0, 90.0f, 8, 0);
    orvn::Timecode{0, 1, 0, 0}.toOSC (reply);
    renderer.send_to (first_port, reply);

    ASSERT_TRUE (pump_until ([&] { return !log.lines.empty(); }));
    EXPECT_EQ (log.lines[0],
               "player position=1.5 playing=1 speed=0.5 index=0 ltc=1/2/16 rate=25 tc=01:02:03:04 entries=1 "
               "[Intro 0.5 10 90 8/0 00:01:00:00]");
    client.removeListener (&log);
}

// Linux lets two reusable sockets share a port, and JUCE makes every socket reusable: the
// replies to the remote would then go to whichever program bound last.
TEST (ORVNOSCClient, no_other_socket_can_bind_the_port_its_replies_come_to)
{
    Renderer_socket renderer;
    ORVNOSCClient client (renderer.port());
    client.connect ("127.0.0.1", 1);
    ASSERT_GT (client.getLocalPort(), 0);
    for (const char* address : {"127.0.0.1", ""})
    {
        juce::DatagramSocket other;
        EXPECT_FALSE (other.bindToPort (client.getLocalPort(), address)) << address;
    }
}

// A name that the name server learns only after the client was started: the client asks
// again as it sends, at most once a second, and reaches the renderer once the name resolves.
TEST (ORVNOSCClient, a_host_that_resolves_late_is_looked_up_again_and_reached)
{
    struct Lookups
    {
        std::atomic<int> count{0};
        std::atomic<int> resolvable_after{0};
        juce::uint32 start = juce::Time::getMillisecondCounter();
    };
    const auto lookups = std::make_shared<Lookups>();
    lookups->resolvable_after = 2000;
    const auto resolver = [lookups] (const juce::String& host)
    {
        ++lookups->count;
        const bool known = juce::Time::getMillisecondCounter() - lookups->start >=
                           static_cast<juce::uint32> (lookups->resolvable_after.load());
        return host == "renderer.test" && known ? juce::String ("127.0.0.1") : juce::String();
    };

    struct Unresolved : Reply_log
    {
        void hostUnresolved (const juce::String& host) override { hosts.add (host); }
        juce::StringArray hosts;
    };
    Renderer_socket renderer;
    ORVNOSCClient client (
        renderer.port(), [] { return juce::Time::getMillisecondCounter(); }, resolver);
    Unresolved log;
    client.addListener (&log);
    client.connect ("renderer.test", 1528);
    ASSERT_TRUE (pump_until ([&] { return !log.hosts.isEmpty(); }));
    EXPECT_EQ (log.hosts, juce::StringArray ({"renderer.test"}));

    // The presets grid's polling: ten requests a second.
    std::optional<juce::OSCMessage> received;
    int requests = 0;
    while (!received.has_value() && requests < 100)
    {
        client.requestMasterGain();
        ++requests;
        pump_for (100);
        received = renderer.receive (0);
    }
    const auto seconds = (juce::Time::getMillisecondCounter() - lookups->start) / 1000.0;
    ASSERT_TRUE (received.has_value()) << "after " << requests << " requests";
    EXPECT_EQ (received->getAddressPattern().toString(), "/orvn/get_master_gain");
    EXPECT_GE (seconds, 2.0);
    // The lookup at connect, then at most one a second.
    EXPECT_LE (lookups->count.load(), 1 + static_cast<int> (seconds) + 1) << seconds << " s";
    EXPECT_GE (lookups->count.load(), 3);
    EXPECT_GE (log.hosts.size(), 2) << "each failed lookup is told";

    // Replies from the renderer now arrive.
    renderer.send_to (client.getLocalPort(), juce::OSCMessage ("/orvn/master_gain", 0.5f));
    ASSERT_TRUE (pump_until ([&] { return !log.lines.empty(); }));
    EXPECT_EQ (log.lines.back(), "gain 0.5");
    client.removeListener (&log);
}

TEST (ORVNOSCClient, replies_from_another_host_or_port_are_ignored)
{
    Renderer_socket renderer;
    Renderer_socket same_host_other_port;
    Renderer_socket foreign_host ("127.0.0.2");
    ASSERT_TRUE (foreign_host.bound);
    ORVNOSCClient client (renderer.port());
    Reply_log log;
    client.addListener (&log);
    client.connect ("127.0.0.1", 0);

    foreign_host.send_to (client.getLocalPort(), juce::OSCMessage ("/orvn/master_gain", 0.1f));
    same_host_other_port.send_to (client.getLocalPort(), juce::OSCMessage ("/orvn/master_gain", 0.2f));
    renderer.send_to (client.getLocalPort(), juce::OSCMessage ("/orvn/master_gain", 0.3f));

    ASSERT_TRUE (pump_until ([&] { return !log.lines.empty(); }));
    pump_for (100);
    EXPECT_EQ (log.lines, (std::vector<std::string>{"gain 0.3"}));
    client.removeListener (&log);
}

// The renderer's host moves to another address (a new lease, a swapped machine) while the
// client is aimed at its name. While the renderer answers, the name is not asked again; once
// the old address has been silent for a while it is, and the new address is followed
// without a new connect. The client's clock is the test's, moved on 100 ms per request.
TEST (ORVNOSCClient, a_name_whose_address_moves_is_followed_once_the_old_address_falls_silent)
{
    // Both renderers on one port, as the program's port is fixed.
    Moving_host host;
    ASSERT_TRUE (host.moved->bound && host.first->bound);
    auto& moved = host.moved;
    auto& first = host.first;
    auto& names = host.names;
    auto& now = host.now;
    const auto resolver = host.resolver();
    ORVNOSCClient client (
        first->port(), [&now] { return now.load(); }, resolver);
    Reply_log log;
    client.addListener (&log);
    client.connect ("stage", 1528);

    // One poll of the fader: a request, answered by `renderer` when it gets one within
    // `wait_ms`; true once the answer has reached the client's listeners.
    const auto poll = [&] (Renderer_socket& renderer, float gain, int wait_ms)
    {
        now += 100;
        const auto answers = log.lines.size();
        client.requestMasterGain();
        if (!renderer.receive (wait_ms).has_value())
            return false;
        renderer.send_to (client.getLocalPort(), juce::OSCMessage ("/orvn/master_gain", gain));
        return pump_until ([&] { return log.lines.size() > answers; });
    };
    ASSERT_TRUE (pump_until ([&] { return poll (*first, 0.5f, 1); }));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (poll (*first, 0.5f, 30000)) << i;
    EXPECT_EQ (names->lookups.load(), 1) << "the name is not asked again while the renderer answers";

    {
        const std::lock_guard<std::mutex> lock (names->mutex);
        names->address = "127.0.0.2";
    }
    const auto moved_at = now.load();
    ASSERT_TRUE (pump_until ([&] { return poll (*moved, 0.75f, 1); }, 60000)) << names->lookups.load() << " lookups";
    EXPECT_EQ (log.lines.back(), "gain 0.75");
    std::cout << "followed after " << (now.load() - moved_at) << " ms of the client's clock, "
              << names->lookups.load() - 1 << " lookups" << std::endl;
    client.removeListener (&log);
}

// A renderer that falls silent while its name keeps its address is away, not moved: the
// name is asked again less and less often, the pause doubling up to the longest, and a
// later move is still followed within that longest pause. The client's clock is the test's,
// moved on half a second per request and standing still while a lookup is under way, so
// that a busy machine's late answer counts for no time.
TEST (ORVNOSCClient, a_silent_renderer_whose_name_keeps_its_address_is_looked_up_less_and_less_often)
{
    Moving_host host;
    ASSERT_TRUE (host.moved->bound && host.first->bound);
    auto& moved = host.moved;
    auto& first = host.first;
    auto& names = host.names;
    auto& now = host.now;
    const auto resolver = host.resolver();
    ORVNOSCClient client (
        first->port(), [&now] { return now.load(); }, resolver);
    client.connect ("stage", 1528);
    ASSERT_TRUE (pump_until (
        [&]
        {
            client.requestMasterGain();
            return first->receive (1).has_value();
        }));

    // One request, and the answer of a lookup it starts.
    const auto request = [&]
    {
        now += 500;
        client.requestMasterGain();
        ASSERT_TRUE (pump_until ([&] { return !client.isLookingUpHost(); }));
    };

    const auto silent_from = now.load();
    while (now.load() - silent_from < 600000)
        request();
    const int silent_lookups = names->lookups.load() - 1;
    std::cout << silent_lookups << " lookups in ten minutes of silence" << std::endl;
    // After 2, 4, 8, 16 and 32 s, then every 32 s: 21 in ten minutes (and 598 at one a second).
    EXPECT_LE (silent_lookups, 24);
    EXPECT_GE (silent_lookups, 3) << "the name is still asked";

    {
        const std::lock_guard<std::mutex> lock (names->mutex);
        names->address = "127.0.0.2";
    }
    // The next lookup comes at most the longest pause, 32 s, after the last; the request after
    // its answer goes to the new address.
    const auto moved_at = now.load();
    const juce::uint32 within = 32000 + 1000;
    bool followed = false;
    while (!followed && now.load() - moved_at < within)
    {
        request();
        followed = moved->receive (0).has_value();
    }
    ASSERT_TRUE (followed) << "not followed within " << within << " ms of the client's clock, " << names->lookups.load()
                           << " lookups";
    std::cout << "followed after " << (now.load() - moved_at) << " ms of the client's clock" << std::endl;
}

// A renderer, or anything answering from its address, that sends numbers which are not
// finite: each such reply is dropped whole, as a reply of the wrong shape is, so that no
// page takes a NaN into its arithmetic. The same replies with finite numbers pass.
TEST (ORVNOSCClient, replies_holding_a_number_that_is_not_finite_are_dropped_whole)
{
    juce::OSCMessage state ("/orvn/player_state", 1.5f, 1, 0, 1, 0.5f, 0, 1, 2, 16, 25.0f);
    state.addInt32 (1);
    orvn::Timecode{1, 2, 3, 4}.toOSC (state);
    add (state, juce::String ("Intro"), 0.5f, 1, 0, 90.0f, 8, 0);
    orvn::Timecode{0, 1, 0, 0}.toOSC (state);

    juce::OSCMessage scene ("/orvn/scene", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    add (scene, 2, 1, 0.5f, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f, juce::String ("voice"), 3);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Spoiled
    {
        const char* what;
        juce::OSCMessage reply;
        int index;
        float value;
    };
    const Spoiled cases[] = {
        {"master gain", juce::OSCMessage ("/orvn/master_gain", 0.5f), 0, nan},
        {"master gain", juce::OSCMessage ("/orvn/master_gain", 0.5f), 0, inf},
        {"player position", state, 0, nan},
        {"player speed", state, 4, -inf},
        {"player frame rate", state, 9, inf},
        {"playlist gain", state, 16, nan},
        {"playlist duration", state, 19, inf},
        {"scene scale", scene, 0, nan},
        {"scene rotation", scene, 4, inf},
        {"scene translation", scene, 8, -inf},
        {"source position", scene, 12, nan},
        {"source colour", scene, 16, inf},
    };
    ORVNOSCClient client (1);
    Reply_log log;
    client.addListener (&log);
    for (const auto& c : cases)
    {
        log.lines.clear();
        client.oscMessageReceived (c.reply);
        EXPECT_EQ (log.lines.size(), 1u) << c.what << ": the finite reply passes";
        auto spoiled = c.reply;
        spoiled[c.index] = juce::OSCArgument (c.value);
        log.lines.clear();
        client.oscMessageReceived (spoiled);
        EXPECT_TRUE (log.lines.empty()) << c.what << " " << c.value << ": " << log.lines.front();
    }
    client.removeListener (&log);
}

TEST (ORVNOSCClient, a_listener_is_registered_once_and_null_is_ignored)
{
    ORVNOSCClient client (1);
    Reply_log log;
    client.addListener (&log);
    client.addListener (&log);
    client.addListener (nullptr);
    client.oscMessageReceived (juce::OSCMessage ("/orvn/master_muted", 0));
    EXPECT_EQ (log.lines, (std::vector<std::string>{"muted 0"}));
    client.removeListener (&log);
    client.oscMessageReceived (juce::OSCMessage ("/orvn/master_muted", 0));
    EXPECT_EQ (log.lines.size(), 1u);
}
} // namespace

// A name server that does not answer: connect returns at once, nothing goes out while the
// name is unknown, and the renderer is reached as soon as the lookup ends.
TEST (ORVNOSCClient, a_name_whose_lookup_hangs_holds_up_nothing_and_nothing_is_sent_until_it_resolves)
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> lookups{0};
    };
    const auto gate = std::make_shared<Gate>();
    const auto resolver = [gate] (const juce::String&)
    {
        ++gate->lookups;
        std::unique_lock<std::mutex> lock (gate->mutex);
        gate->opened.wait (lock, [&] { return gate->open; });
        return juce::String ("127.0.0.1");
    };
    Renderer_socket renderer;
    ORVNOSCClient client (
        renderer.port(), [] { return juce::Time::getMillisecondCounter(); }, resolver);
    client.connect ("hangs.test", 1528);
    ASSERT_GT (client.getLocalPort(), 0);
    ASSERT_TRUE (pump_until ([&] { return gate->lookups.load() == 1; }));

    for (int i = 0; i < 10; ++i)
    {
        client.requestMasterGain();
        pump_for (20);
    }
    EXPECT_FALSE (renderer.receive (100).has_value());
    EXPECT_EQ (gate->lookups.load(), 1) << "no second lookup while the first is under way";

    {
        const std::lock_guard<std::mutex> lock (gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    std::optional<juce::OSCMessage> received;
    ASSERT_TRUE (pump_until (
        [&]
        {
            client.requestMasterMuted();
            received = renderer.receive (10);
            return received.has_value();
        }));
    EXPECT_EQ (received->getAddressPattern().toString(), "/orvn/get_master_muted");
}
