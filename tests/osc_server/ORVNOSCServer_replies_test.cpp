/*
 * Runs the server against the real client and against raw peers, and checks what comes back for
 * each request. The client tests set the host's state, send a request and wait until
 * Client_replies holds the parsed answer; the raw peers check argument counts, exact bytes, ports
 * and datagram sizes. The later tests flood the server to check that every remote has its own
 * reply budget, and ask for a playlist too large for one datagram. Replies arrive only while the
 * test is pumping, so each check follows a wait.
 */
#include "Server_fixture.h"
#include "orvn_osc_client/ORVNOSCClient.h"

namespace osc_server_test
{
namespace
{
    // Keeps the last reply of each kind the real client parsed.
    struct Client_replies : orvn::ORVNOSCClient::Listener
    {
        void playerStateReceived (const orvn::PlayerState& s) override { player = s; }
        void sceneReceived (const orvn::Scene& s) override { scene = s; }
        // The names come first here, although on the wire the current name precedes them.
        void presetListReceived (const juce::StringArray& names_, const juce::String& current_) override
        {
            names = names_;
            current = current_;
            // An empty list with no current name is a valid reply, so the arrival has to be
            // counted instead of read from the fields.
            ++preset_lists;
        }
        void masterGainReceived (float g) override { gain = g; }
        void masterMutedReceived (bool m) override { muted = m; }

        // Empty until a reply arrives. A test that asks twice has to reset it, or its second wait
        // ends at once on the old reply.
        std::optional<orvn::PlayerState> player;
        std::optional<orvn::Scene> scene;
        juce::StringArray names;
        juce::String current;
        int preset_lists = 0;
        std::optional<float> gain;
        std::optional<bool> muted;
    };

    // Builds a source as the model holds it: the name sits in a 128-byte buffer padded with NULs,
    // so it may be at most 128 characters long, and the position is in model axes.
    zk::orvane::model::Source live (int channel, const char* name, double x, double y, double z)
    {
        zk::orvane::model::Source source;
        source.channel = channel;
        source.name.assign (128, '\0');
        std::memcpy (source.name.data(), name, std::strlen (name));
        source.position.x = x;
        source.position.y = y;
        source.position.z = z;
        source.colour.red = 1.0;
        source.colour.green = 0.0;
        source.colour.blue = 0.0;
        return source;
    }
} // namespace

class ORVNOSCServer_replies : public Server_fixture
{
protected:
    void SetUp() override
    {
        // The server has to be up first, because the client is constructed with its port.
        Server_fixture::SetUp();
        client = std::make_unique<orvn::ORVNOSCClient> (port());
        // Port 0 lets the system pick a free local port; the next check makes sure that one was
        // bound.
        client->connect ("127.0.0.1", 0);
        ASSERT_GT (client->getLocalPort(), 0);
        client->addListener (&replies);
    }

    void TearDown() override
    {
        // The client holds a pointer to replies and is never told to remove it, so it goes while
        // replies still exists, and before the server it talks to.
        client.reset();
        Server_fixture::TearDown();
    }

    template <typename Done> bool wait_for (Done done) { return orvn::testing::pump_until (done); }

    Client_replies replies;
    std::unique_ptr<orvn::ORVNOSCClient> client;
};

TEST_F (ORVNOSCServer_replies, an_empty_playlist_gives_fifteen_arguments_and_no_current_item)
{
    // The raw peer sees the argument count that the parsed state hides: eleven values and four for
    // the timecode make 15.
    peer.send (port(), juce::OSCMessage ("/orvn/get_player_state", 1.0f)); // arguments are ignored
    const auto raw = peer.await();
    ASSERT_TRUE (raw.has_value());
    EXPECT_EQ (raw->getAddressPattern().toString(), "/orvn/player_state");
    EXPECT_EQ (raw->size(), 15);

    host.player.current.ltc_channel = 3;
    host.player.current.playing = true; // the flag alone is not playing
    client->requestPlayerState();
    ASSERT_TRUE (wait_for ([&] { return replies.player.has_value(); }));
    EXPECT_EQ (replies.player->currentIndex, -1);
    EXPECT_TRUE (replies.player->playlist.empty());
    // The host counts channels from zero and the wire from one, so 3 is reported as 4 and 0 is
    // left to mean none.
    EXPECT_EQ (replies.player->ltcChannel, 4);
    EXPECT_FALSE (replies.player->playing);
    EXPECT_EQ (replies.player->numInputChannels, 8);
}

TEST_F (ORVNOSCServer_replies, playlist_entries_carry_the_players_facts_in_its_order)
{
    Osc_player::Entry first;
    first.name = "Intro";
    first.gain = 0.5f;
    first.direct_out = true;
    first.has_automation = true;
    first.duration = 12.5f;
    first.channels = 2;
    first.automation_sources = 3;
    // Four different numbers, so that swapped timecode fields would show.
    first.start = {0, 1, 2, 3};
    // A copy that differs in name and automation only, which shows that each entry is written from
    // its own facts.
    auto second = first;
    second.name = "Outro";
    second.has_automation = false;
    second.automation_sources = 0;
    host.player.entries = {first, second};
    host.player.current.current_index = 1;
    host.player.current.ltc_channel = -1;

    client->requestPlayerState();
    ASSERT_TRUE (wait_for ([&] { return replies.player.has_value(); }));
    const auto& state = *replies.player;
    ASSERT_EQ (state.playlist.size(), 2u);
    EXPECT_EQ (state.currentIndex, 1);
    EXPECT_EQ (state.ltcChannel, 0);
    EXPECT_EQ (state.playlist[0].name, "Intro");
    EXPECT_EQ (state.playlist[0].gain, 0.5f);
    EXPECT_TRUE (state.playlist[0].directOut);
    EXPECT_TRUE (state.playlist[0].hasAutomation);
    EXPECT_EQ (state.playlist[0].duration, 12.5f);
    EXPECT_EQ (state.playlist[0].audioChannels, 2);
    EXPECT_EQ (state.playlist[0].automationChannels, 3);
    EXPECT_EQ (state.playlist[0].start, (orvn::Timecode{0, 1, 2, 3}));
    EXPECT_EQ (state.playlist[1].name, "Outro");
    EXPECT_FALSE (state.playlist[1].hasAutomation);
}

TEST_F (ORVNOSCServer_replies, the_scene_lists_sources_by_id_in_osc_axes_with_unpadded_names)
{
    // Given out of order on purpose of the check: ids 5, 0 and 2 must come back as channels 1, 3
    // and 6, sorted and counted from one.
    host.sources = {live (5, "Five", 0, 0, 0), live (0, "Zero", 0.5, 0.25, -1), live (2, "Two", 0, 0, 0)};
    server->globalTransform.sx = 2.0f;
    server->globalTransform.tz = -3.0f;
    server->proxySources.setSourceCount (3);

    client->sender.send (juce::OSCMessage ("/orvn/get_scene"));
    ASSERT_TRUE (wait_for ([&] { return replies.scene.has_value(); }));
    const auto& scene = *replies.scene;
    ASSERT_EQ (scene.sources.size(), 3u);
    EXPECT_EQ (scene.sources[0].channel, 1);
    EXPECT_EQ (scene.sources[1].channel, 3);
    EXPECT_EQ (scene.sources[2].channel, 6);
    EXPECT_EQ (scene.sources[0].name, "Zero");
    EXPECT_EQ (scene.sources[0].name.length(), 4);
    // Model (x, y, z) goes out as (x, -z, y), so 0.5, 0.25, -1 becomes 0.5, 1, 0.25. This is the
    // inverse of the mapping applied to an incoming reference point, and the two have to change
    // together.
    EXPECT_EQ (scene.sources[0].position, (orvn::Vector{0.5f, 1.0f, 0.25f}));
    EXPECT_EQ (scene.sources[0].colour, (orvn::Vector{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ (scene.transform.scale, (orvn::Vector{2.0f, 1.0f, 1.0f}));
    EXPECT_EQ (scene.transform.translation, (orvn::Vector{0.0f, 0.0f, -3.0f}));
    EXPECT_EQ (scene.oscSourceCount, 3);

    host.sources.clear();
    peer.send (port(), juce::OSCMessage ("/orvn/get_scene"));
    const auto raw = peer.await();
    ASSERT_TRUE (raw.has_value());
    // Nine transform values and two counts; with no sources left nothing follows them.
    EXPECT_EQ (raw->size(), 11);
}

// A peer's count above the device's 2 inputs is kept (the proxies beyond them wait for their
// channels), while the scene says what exists: never more than the inputs.
TEST_F (ORVNOSCServer_replies, the_scene_counts_the_osc_sources_that_exist_and_the_count_asked_for_is_kept)
{
    host.input_channels = 2;
    struct Case
    {
        const char* address;
        int asked;
        int reported;
    };
    // Both addresses set the same count. The reported number is the smaller of the count and the
    // two inputs: 5 gives 2, while 1 stays 1.
    for (const auto& c : {Case{"/orvn/source/count", 5, 2},
                          Case{"/orvn/osc_source_count", 6, 2},
                          Case{"/orvn/source/count", 1, 1},
                          Case{"/orvn/osc_source_count", 2, 2}})
    {
        peer.send (port(), juce::OSCMessage (c.address, (juce::int32)c.asked));
        ASSERT_TRUE (peer.settle (port()));
        // Cleared after the count has settled, so the wait below can end only on a scene requested
        // with the new count.
        replies.scene.reset();
        client->sender.send (juce::OSCMessage ("/orvn/get_scene"));
        ASSERT_TRUE (wait_for ([&] { return replies.scene.has_value(); }));
        EXPECT_EQ (replies.scene->oscSourceCount, c.reported) << c.address << " " << c.asked;
        const juce::ScopedLock guard (server->proxySources.lock);
        EXPECT_EQ (server->proxySources.sources.size(), std::size_t (c.asked)) << c.address << " " << c.asked;
    }

    // The device comes back with more inputs: what was asked for is there.
    peer.send (port(), juce::OSCMessage ("/orvn/source/count", (juce::int32)5));
    ASSERT_TRUE (peer.settle (port()));
    // Only the inputs change and no count is sent again, so the 5 reported below must come from
    // the stored request.
    host.input_channels = 8;
    replies.scene.reset();
    client->sender.send (juce::OSCMessage ("/orvn/get_scene"));
    ASSERT_TRUE (wait_for ([&] { return replies.scene.has_value(); }));
    EXPECT_EQ (replies.scene->oscSourceCount, 5);
}

TEST_F (ORVNOSCServer_replies, the_preset_list_is_the_current_name_then_files_sorted_without_case)
{
    for (const char* name : {"b", "A"})
        ASSERT_TRUE (host.presets.getFile().getChildFile (juce::String (name) + ".ORVNSettings").replaceWithText ("x"));
    ASSERT_TRUE (host.presets.getFile().getChildFile ("notes.txt").replaceWithText ("x"));
    // A preset in a subfolder must not be listed, nor may the text file beside the presets; the
    // names come back without their extension.
    ASSERT_TRUE (host.presets.getFile().getChildFile ("sub").createDirectory());
    ASSERT_TRUE (host.presets.getFile().getChildFile ("sub/c.ORVNSettings").replaceWithText ("x"));

    client->requestPresetList();
    ASSERT_TRUE (wait_for ([&] { return replies.preset_lists == 1; }));
    EXPECT_EQ (replies.current, "");
    EXPECT_EQ (replies.names, juce::StringArray ({"A", "b"}));

    // The current name comes from the host and not from the files, so it can change while the
    // folder stays the same.
    host.preset_name = "b";
    client->requestPresetList();
    ASSERT_TRUE (wait_for ([&] { return replies.preset_lists == 2; }));
    EXPECT_EQ (replies.current, "b");
}

TEST_F (ORVNOSCServer_replies, master_gain_and_mute_are_answered)
{
    host.gain = 0.25f;
    host.muted = true;
    client->requestMasterGain();
    client->requestMasterMuted();
    // Waits for both, so the test does not depend on the order in which the two answers arrive.
    ASSERT_TRUE (wait_for ([&] { return replies.gain.has_value() && replies.muted.has_value(); }));
    EXPECT_EQ (*replies.gain, 0.25f);
    EXPECT_TRUE (*replies.muted);
}

TEST_F (ORVNOSCServer_replies, a_ping_from_another_address_is_answered_there_from_the_servers_port)
{
    // A second loopback address makes this a different remote from the default peer. Not every
    // system lets it be bound without setup, so the bind is checked first.
    Peer other ("127.0.0.2");
    ASSERT_TRUE (other.bound);
    other.send (port(), juce::OSCMessage ("/orvn/ping", (juce::int32)12345));
    std::optional<std::string> pong;
    ASSERT_TRUE (wait_for (
        [&]
        {
            // Polls without blocking, so that pumping goes on between attempts and the server can
            // answer.
            pong = other.receive_bytes (0);
            return pong.has_value();
        }));
    const unsigned char expected[] = {0x2F, 0x6F, 0x72, 0x76, 0x6E, 0x2F, 0x70, 0x6F, 0x6E, 0x67,
                                      0x00, 0x00, 0x2C, 0x69, 0x00, 0x00, 0x00, 0x00, 0x30, 0x39};
    // Compared byte for byte, which pins the address, type tag, padding and byte order as well as
    // the echoed number.
    EXPECT_EQ (*pong, std::string (reinterpret_cast<const char*> (expected), sizeof (expected)));
    EXPECT_EQ (other.from_port, port());
    EXPECT_EQ (other.from_ip, "127.0.0.1");

    other.send (port(), juce::OSCMessage ("/orvn/ping", 1.0f));
    // Once the server has settled, the refused ping has been handled, and the short wait below can
    // show that no pong follows.
    ASSERT_TRUE (peer.settle (port()));
    EXPECT_FALSE (other.receive_bytes (50).has_value());
    EXPECT_EQ (log.take(), std::vector<std::string>{"invalid osc message @ /orvn/ping : format is 'i'"});
}

TEST_F (ORVNOSCServer_replies, a_flood_from_one_address_is_cut_to_its_budget_while_another_gets_every_pong)
{
    Peer other ("127.0.0.2");
    ASSERT_TRUE (other.bound);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int flood_pongs = 0, other_pongs = 0;
    auto drain = [&]
    {
        while (peer.receive_bytes (0).has_value())
            ++flood_pongs;
    };
    // 1,000 pings within about a second, in bursts the socket buffers hold.
    for (int burst = 0; burst < 20; ++burst)
    {
        for (int i = 0; i < 50; ++i)
            peer.send (port(), juce::OSCMessage ("/orvn/ping", (juce::int32) (burst * 50 + i)));
        other.send (port(), juce::OSCMessage ("/orvn/ping", (juce::int32)burst));
        ASSERT_TRUE (wait_for (
            [&]
            {
                // The flood's pongs are read while waiting too, so they do not pile up in the
                // peer's socket and get lost from the count.
                drain();
                return other.receive_bytes (0).has_value();
            }))
            << burst;
        ++other_pongs;
        // Twenty pauses of 20 ms stretch the run to at least about 0.4 s, so the budget refills a
        // little between bursts.
        orvn::testing::pump_for (20);
        drain();
    }
    orvn::testing::pump_for (50);
    drain();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    EXPECT_EQ (other_pongs, 20);
    EXPECT_GE (flood_pongs, 200); // the burst of one second
    // The budget is a burst of 200 and then 200 a second. A run of 0.5 s allows 200 + 100 pongs,
    // with one more for rounding.
    EXPECT_LE (flood_pongs, static_cast<int> (200 + 200 * seconds) + 1);
    // A slow (sanitizer) build may take long enough for the budget to cover every ping.
    const auto lines = log.take();
    // Log lines and dropped replies go together: no line if all 1,000 pings were answered, and at
    // least one otherwise.
    EXPECT_EQ (lines.empty(), flood_pongs == 1000) << seconds << " s";
    // Drops are summed up at most once a second, so a run of 0.5 s may log one line and one of 2.3
    // s up to three.
    EXPECT_LE (lines.size(), static_cast<std::size_t> (seconds) + 1);
    if (!lines.empty())
    {
        EXPECT_TRUE (juce::String (lines[0]).startsWith ("OSC replies dropped: ")) << lines[0];
    }
}

// The presets grid polls the program's own server from 127.0.0.1 ten times a second; a
// local program flooding it from another port must not take its replies.
TEST_F (ORVNOSCServer_replies, a_local_flood_from_one_port_leaves_another_local_port_every_reply)
{
    // Has the same address as the flooding peer and differs only in its port, so a budget kept per
    // address alone would leave its polls unanswered.
    Peer grid;
    ASSERT_TRUE (grid.bound);
    int flood_pongs = 0;
    auto drain = [&]
    {
        while (peer.receive_bytes (0).has_value())
            ++flood_pongs;
    };
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int poll = 0; poll < 20; ++poll)
    {
        for (int i = 0; i < 50; ++i)
            peer.send (port(), juce::OSCMessage ("/orvn/ping", (juce::int32) (poll * 50 + i)));
        grid.send (port(), juce::OSCMessage ("/orvn/get_preset_list"));
        ASSERT_TRUE (wait_for (
            [&]
            {
                drain();
                // Any datagram counts as the answer, since this socket has asked for nothing but
                // the preset list.
                return grid.receive_bytes (0).has_value();
            }))
            << "poll " << poll << " unanswered";
        orvn::testing::pump_for (20);
        drain();
    }
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    // Its own budget: the burst of one second, then its rate. A slow (sanitizer) build may run
    // long enough for that to cover every ping.
    EXPECT_LE (flood_pongs, static_cast<int> (200 + 200 * seconds) + 1) << seconds << " s";
    // The budget reaches 1,000 after four seconds; only a shorter run must have lost some pongs.
    if (200 + 200 * seconds < 1000)
    {
        EXPECT_LT (flood_pongs, 1000) << "the flood keeps its own budget";
    }
}

TEST_F (ORVNOSCServer_replies,
        a_player_state_too_large_for_a_datagram_carries_the_first_entries_that_fit_and_is_logged_once)
{
    Osc_player::Entry entry;
    entry.name = juce::String::repeatedString ("n", 200);
    host.player.entries.assign (300, entry); // about 70,000 bytes in all
    // Lies beyond the entries that can fit, to show that cutting the list leaves the index alone.
    host.player.current.current_index = 290;
    // An OSC string ends in a NUL and is padded to a multiple of four, so 200 characters take 204
    // bytes. One entry is 204 + 40 + 11 = 255 bytes, and about 256 entries fit.
    constexpr std::size_t entry_bytes = 204 + 10 * 4 + 11; // name, ten numbers, their type tags

    for (int i = 0; i < 3; ++i)
    {
        peer.send (port(), juce::OSCMessage ("/orvn/get_player_state"));
        orvn::testing::pump_until ([&] { return peer.socket.waitUntilReady (true, 0) == 1; });
        const auto bytes = peer.receive_bytes (0);
        ASSERT_TRUE (bytes.has_value()) << "request " << i;
        // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of
        // UDP header.
        EXPECT_LE (bytes->size(), 65507u);
        EXPECT_GT (bytes->size() + entry_bytes, 65507u) << "no further entry would have fit";
        auto element = orvn::decodeOSCPacket (bytes->data(), static_cast<int> (bytes->size()));
        ASSERT_TRUE (element.has_value() && element->isMessage());
        const auto& message = element->getMessage();
        ASSERT_GT (message.size(), 10);
        // Index 10 is the entry count. It has to state the entries sent and not the 300 in the
        // playlist, or the client would drop the reply as incomplete.
        const int count = message[10].getInt32();
        EXPECT_GT (count, 200);
        EXPECT_LT (count, 300);
        EXPECT_EQ (message.size(), 15 + 11 * count);
    }

    // The real client takes the entries it was given, the current one beyond them.
    client->requestPlayerState();
    ASSERT_TRUE (wait_for ([&] { return replies.player.has_value(); }));
    EXPECT_GT (replies.player->playlist.size(), 200u);
    EXPECT_LT (replies.player->playlist.size(), 300u);
    // The index may point past the end of the list received, so a listener has to check it before
    // using it.
    EXPECT_EQ (replies.player->currentIndex, 290);
    EXPECT_EQ (replies.player->playlist.back().name, entry.name);

    const auto lines = log.take();
    // Four requests give two lines: three came from the peer's port and one from the client's, and
    // a remote is the address together with the port.
    ASSERT_EQ (lines.size(), 2u) << "once for each remote";
    EXPECT_TRUE (juce::String (lines[0]).startsWith ("OSC reply /orvn/player_state to 127.0.0.1:")) << lines[0];
    EXPECT_TRUE (juce::String (lines[0]).contains (" of 300 playlist entries: no more fit one datagram")) << lines[0];
}
} // namespace osc_server_test
