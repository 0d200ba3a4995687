/*
 * Sends one datagram per table row to a running server and checks which calls reach the host,
 * which lines are logged and, for some rows, how many source proxies remain. Each row is a raw
 * packet with the exact effects and log lines it must cause, so an unexpected extra call or line
 * fails as well. The remaining tests cover an address pattern that matches several player
 * addresses, and a preset name whose refusal is known only from the host's answer. The expected
 * values rely on the host state the parameterised test sets up before sending.
 */
#include <cmath>
#include <limits>

#include "Server_fixture.h"

namespace osc_server_test
{
using orvn::testing::message_packet;
using orvn::testing::Packet;

namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Writes one 'f' tag for each value, so the tags and the data cannot disagree. An empty list
    // would give a message without arguments.
    Packet floats (const std::string& address, std::vector<float> values)
    {
        auto packet = message_packet (address, std::string (values.size(), 'f'));
        for (auto v : values)
            packet.float32 (v);
        return packet;
    }

    // The int32 counterpart of floats(). Sending the same number through the other helper is how
    // the rows produce a wrong type: 1 as an int is refused as a gain, and 1 as a float is refused
    // as a mute.
    Packet ints (const std::string& address, std::vector<int> values)
    {
        auto packet = message_packet (address, std::string (values.size(), 'i'));
        for (auto v : values)
            packet.int32 (v);
        return packet;
    }

    Packet text (const std::string& address, const std::string& value)
    {
        return message_packet (address, "s").text (value);
    }

    struct Row
    {
        const char* name;
        Packet packet;
        // Calls the host must have recorded, in order; empty means the message must change nothing
        // there.
        std::vector<std::string> effects;
        std::vector<std::string> log;
        int proxies = -1; // the proxy count afterwards; -1: not checked
    };

    // Makes GoogleTest print a failing row by its name instead of dumping its bytes.
    void PrintTo (const Row& row, std::ostream* out)
    {
        *out << row.name;
    }

    // Logged when the number of arguments is wrong. Nine arguments with one of the wrong type get
    // a different line, which names the index of the offending argument.
    const std::string nine_floats_line = "/orvn/global_transform expects nine floats: sx,sy,sz,rx,ry,rz,tx,ty,tz. "
                                         "Rotational angles (rx,ry,rz) are euler angles in degrees.";

    // Builds the malformed packets that need more than one helper call, then the table. Names
    // become part of the test names, so they must be unique and hold only letters, digits and
    // underscores.
    std::vector<Row> rows()
    {
        const std::vector<float> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
        auto nine_with_int = message_packet ("/orvn/global_transform", "fffifffff");
        // Keeps the values 1 to 9 and changes only the type of the fourth, so the refusal can come
        // from nothing but the tag. Its index counts from zero, hence "argument 3" in the expected
        // line.
        for (int i = 0; i < 9; ++i)
            i == 3 ? nine_with_int.int32 (4) : nine_with_int.float32 (static_cast<float> (i + 1));
        auto nine_with_nan = nine;
        // One bad value in the middle has to refuse the whole transform; no partial update may
        // reach the host.
        nine_with_nan[4] = nan;
        auto point_with_int = message_packet ("/orvn/reference_point", "fif").float32 (1).int32 (2).float32 (3);

        // Finite values out of range are mostly clamped, while wrong types and non-finite values
        // are logged and dropped. The gain limit of 24 dB is 10^(24/20) = 15.848933. A reference
        // point (x, y, z) reaches the host as (x, z, -y), so 1 2 3 becomes 1 3 -2. The LTC channel
        // counts from one on the wire and from zero in the host: 1 becomes 0, and 0 becomes -1 for
        // none. A track index outside the playlist is refused rather than clamped. Bundles and
        // unknown addresses pass without effect or log line.
        return {
            {"preset_loads_by_name", text ("/orvn/preset", "Live"), {"preset Live"}, {}},
            {"preset_with_an_int",
             ints ("/orvn/preset", {3}),
             {},
             {"invalid osc message @ /orvn/preset : format is 's'"}},
            {"gain_below_zero_is_zero", floats ("/orvn/master/gain", {-1.0f}), {"gain 0"}, {}},
            {"gain_above_24_db_is_clamped", floats ("/orvn/master/gain", {20.0f}), {"gain 15.848933"}, {}},
            {"gain_within_range", floats ("/orvn/master/gain", {0.5f}), {"gain 0.5"}, {}},
            {"gain_as_an_int",
             ints ("/orvn/master/gain", {1}),
             {},
             {"invalid osc message @ /orvn/master/gain : format is 'f'"}},
            {"gain_with_two_floats",
             floats ("/orvn/master/gain", {1, 1}),
             {},
             {"invalid osc message @ /orvn/master/gain : format is 'f'"}},
            {"gain_nan",
             floats ("/orvn/master/gain", {nan}),
             {},
             {"invalid osc message @ /orvn/master/gain : non-finite value"}},
            {"gain_infinite",
             floats ("/orvn/master/gain", {inf}),
             {},
             {"invalid osc message @ /orvn/master/gain : non-finite value"}},
            {"mute_with_2", ints ("/orvn/master/muted", {2}), {"mute 1"}, {}},
            {"unmute_with_0", ints ("/orvn/master/muted", {0}), {"mute 0"}, {}},
            {"mute_as_a_float",
             floats ("/orvn/master/muted", {1}),
             {},
             {"invalid osc message @ /orvn/master/muted : format is 'i'"}},
            {"transform_nine_floats", floats ("/orvn/global_transform", nine), {"transform 1 2 3 4 5 6 7 8 9"}, {}},
            {"transform_eight_floats",
             floats ("/orvn/global_transform", {1, 2, 3, 4, 5, 6, 7, 8}),
             {},
             {nine_floats_line}},
            {"transform_fourth_an_int",
             nine_with_int,
             {},
             {"invalid osc message: argument 3 of /orvn/global_transform must be float32"}},
            {"transform_nan",
             floats ("/orvn/global_transform", nine_with_nan),
             {},
             {"invalid osc message @ /orvn/global_transform : non-finite value"}},
            {"reference_point_to_model_axes", floats ("/orvn/reference_point", {1, 2, 3}), {"reference 1 3 -2"}, {}},
            {"reference_point_two_floats",
             floats ("/orvn/reference_point", {1, 2}),
             {},
             {"invalid osc message @ /orvn/reference_point : expects three floats x, y, z"}},
            {"reference_point_second_an_int",
             point_with_int,
             {},
             {"invalid osc message: argument 1 of /orvn/reference_point must be float32"}},
            {"reference_point_infinite",
             floats ("/orvn/reference_point", {1, -inf, 3}),
             {},
             {"invalid osc message @ /orvn/reference_point : non-finite value"}},
            {"source_count_3", ints ("/orvn/osc_source_count", {3}), {}, {}, 3},
            {"source_count_negative_is_0", ints ("/orvn/osc_source_count", {-5}), {}, {}, 0},
            {"source_count_above_256_is_256",
             ints ("/orvn/osc_source_count", {300}),
             {},
             {"source count clamped to 256"},
             256},
            {"source_count_as_a_float",
             floats ("/orvn/osc_source_count", {3}),
             {},
             {"invalid osc message @ /orvn/osc_source_count : format is 'i'."},
             4},
            {"play_ignores_its_argument", ints ("/orvn/player/play", {7}), {"play"}, {}},
            {"pause", message_packet ("/orvn/player/pause", ""), {"pause"}, {}},
            {"stop", message_packet ("/orvn/player/stop", ""), {"stop"}, {}},
            {"next_track", message_packet ("/orvn/player/next_track", ""), {"next"}, {}},
            {"previous_track", message_packet ("/orvn/player/previous_track", ""), {"previous"}, {}},
            {"track_in_range", ints ("/orvn/player/track", {1}), {"track 1"}, {}},
            {"track_negative",
             ints ("/orvn/player/track", {-1}),
             {},
             {"invalid osc message @ /orvn/player/track : playlist item index out of bounds."}},
            {"track_at_the_count",
             ints ("/orvn/player/track", {2}),
             {},
             {"invalid osc message @ /orvn/player/track : playlist item index out of bounds."}},
            {"track_as_a_float",
             floats ("/orvn/player/track", {1}),
             {},
             {"invalid osc message @ /orvn/player/track : format is 'i'"}},
            {"scrub_start", message_packet ("/orvn/player/scrub_start", ""), {"scrubbing 1", "was_playing 1"}, {}},
            {"seek", floats ("/orvn/player/seek", {12.5f}), {"seek 12.5 now"}, {}},
            {"seek_negative_is_0", floats ("/orvn/player/seek", {-3.0f}), {"seek 0 now"}, {}},
            {"seek_nan",
             floats ("/orvn/player/seek", {nan}),
             {},
             {"invalid osc message @ /orvn/player/seek : non-finite value"}},
            {"seek_as_an_int",
             ints ("/orvn/player/seek", {3}),
             {},
             {"invalid osc message @ /orvn/player/seek : format is 'f'"}},
            {"scrub_end", message_packet ("/orvn/player/scrub_end", ""), {"scrubbing 0"}, {}},
            {"random_5_is_on", ints ("/orvn/player/random", {5}), {"random 1"}, {}},
            {"random_0_is_off", ints ("/orvn/player/random", {0}), {"random 0"}, {}},
            {"repeat_on", ints ("/orvn/player/repeat", {1}), {"repeat 1"}, {}},
            {"ltc_sync_on", ints ("/orvn/player/ltc_sync", {1}), {"tc_lock 1"}, {}},
            {"ltc_channel_1_is_0", ints ("/orvn/player/ltc_sync/channel", {1}), {"ltc_channel 0"}, {}},
            {"ltc_channel_0_is_none", ints ("/orvn/player/ltc_sync/channel", {0}), {"ltc_channel -1"}, {}},
            {"ltc_channel_17_is_16", ints ("/orvn/player/ltc_sync/channel", {17}), {"ltc_channel 16"}, {}},
            {"ltc_channel_as_a_float",
             floats ("/orvn/player/ltc_sync/channel", {1}),
             {},
             {"invalid osc message @ /orvn/player/ltc_sync/channel : format is 'i'"}},
            {"garbage", Packet{}.raw ("not osc at all!"), {}, {"OSC Format Error"}},
            {"a_bundle_holding_a_gain", orvn::testing::bundle_packet ({floats ("/orvn/master/gain", {0.25f})}), {}, {}},
            {"unknown_address", floats ("/orvn/other", {1}), {}, {}},
        };
    }
} // namespace

// The server fixture is already a test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second test base.
class Server_commands : public Server_fixture, public ::testing::WithParamInterface<Row>
{
};

TEST_P (Server_commands, each_address_acts_or_logs_exactly_its_line)
{
    const auto& row = GetParam();
    // Two entries make 0 and 1 the valid track indices, so the row that sends 2 sits exactly at
    // the bound.
    host.player.entries.resize (2);
    // Both flags are set so that scrub_start finds a player that is really playing and reports
    // was_playing 1.
    host.player.current.transport_running = true;
    host.player.current.playing = true;
    // A device with more inputs than there may be proxies.
    host.input_channels = 512;
    // A starting count that no row asks for: the refused float count must leave 4, and a count
    // that was applied shows as a change.
    server->proxySources.setSourceCount (4);
    peer.send_bytes (port(), row.packet.bytes);
    // Effects and log are read only after this succeeds; compared earlier, a row that expects
    // nothing could pass before its message was handled.
    ASSERT_TRUE (peer.settle (port()));
    EXPECT_EQ (host.effects, row.effects);
    EXPECT_EQ (log.take(), row.log);
    if (row.proxies >= 0)
    {
        // The proxy list has its own lock, which has to be held even for reading its size.
        const juce::ScopedLock guard (server->proxySources.lock);
        EXPECT_EQ (server->proxySources.sources.size(), static_cast<std::size_t> (row.proxies));
    }
}

INSTANTIATE_TEST_SUITE_P (Addresses,
                          Server_commands,
                          ::testing::ValuesIn (rows()),
                          [] (const auto& info) { return std::string (info.param.name); });

using ORVNOSCServer_test = Server_fixture;

TEST_F (ORVNOSCServer_test, a_player_wildcard_acts_as_the_first_player_address_once_per_match)
{
    // The matches are play, pause, stop, next_track, previous_track, track, scrub_start, seek,
    // scrub_end, random, repeat and ltc_sync. That makes twelve, and each is handled as play, the
    // first of them.
    peer.send (port(), juce::OSCMessage ("/orvn/player/*"));
    ASSERT_TRUE (peer.settle (port()));
    // "*" stays within one path segment: every player address but the channel one.
    EXPECT_EQ (host.effects, std::vector<std::string> (12, "play"));
}

TEST_F (ORVNOSCServer_test, a_preset_name_the_renderer_refuses_is_logged_from_its_answer)
{
    host.invalid_names.add ("../x");
    // This answer applies to the accepted name, and the test expects no log line for it; only the
    // invalid name is reported.
    host.preset_answer = Preset_load_result::relaunch_failed;
    peer.send (port(), juce::OSCMessage ("/orvn/preset", juce::String ("../x")));
    peer.send (port(), juce::OSCMessage ("/orvn/preset", juce::String ("Live")));
    ASSERT_TRUE (peer.settle (port()));
    // Both names are passed on to the host, including the refused one, so the server does not
    // judge names before asking.
    EXPECT_EQ (host.effects, (std::vector<std::string>{"preset ../x", "preset Live"}));
    EXPECT_EQ (log.take(), std::vector<std::string>{"invalid preset name"});
}
} // namespace osc_server_test
