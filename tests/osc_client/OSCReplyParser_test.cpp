/*
 * Checks that OSC replies reach a client's listeners complete or not at all. Small builders
 * assemble player and scene messages whose announced counts may differ from the arguments really
 * present; a table of cases hands them to oscMessageReceived() and compares the lines a Reply_log
 * collects. Other tests call the parser directly, for the millisecond counter and for the memory
 * spent on refused counts, and the last removes a listener from inside a callback. Builders and
 * expected strings share their numbers, so they have to change together.
 */
#include <functional>

#include "common/Allocation_counter.h"
#include "orvn_osc_client/OSCReplyParser.h"
#include "osc_client/Client_fixture.h"

namespace
{
using namespace orvn::testing;
using orvn::ORVNOSCClient;

// Builds the 15 fixed arguments: ten values, the count at index 10 and the timecode's four
// integers at 11 to 14. The count is only what the message claims, as no entry is added here;
// player_state (2) alone is two entries short.
juce::OSCMessage player_state (int count)
{
    juce::OSCMessage message ("/orvn/player_state", 12.0f, 0, 1, 0, 1.5f, 2, 0, 0, 8, 24.0f);
    message.addInt32 (count);
    orvn::Timecode{10, 0, 59, 24}.toOSC (message);
    return message;
}

// Appends the 11 arguments of one entry. The gain is an OSCArgument rather than a float so that a
// case can pass 1 and get an int32 in its place.
void add_entry (juce::OSCMessage& message, const juce::String& name, juce::OSCArgument gain = 0.5f)
{
    message.addString (name);
    message.addArgument (gain);
    add (message, 0, 1, 30.0f, 2, 2, 0, 0, 1, 0);
}

// Announces count sources but appends sources_present of them, so scene (3, 2) is one short. Each
// source takes eight arguments after the first eleven; source k has k as its third coordinate and
// k + 1 as its channel, which for the first source lands at index 11 + 7 = 18.
juce::OSCMessage scene (int count, int sources_present)
{
    juce::OSCMessage message ("/orvn/scene", 1.0f, 1.0f, 2.0f, 90.0f, 0.0f, 0.0f, 0.5f, 0.0f, -1.0f);
    add (message, 3, count);
    for (int k = 0; k < sources_present; ++k)
        add (message, 0.0f, 0.0f, (float)k, 1.0f, 0.0f, 0.0f, juce::String ("s") + juce::String (k), k + 1);
    return message;
}

// The message is taken by value, so the change is made to a copy that can be returned from a
// case's lambda.
juce::OSCMessage with (juce::OSCMessage message, std::function<void (juce::OSCMessage&)> change)
{
    change (message);
    return message;
}

struct Reply_case
{
    const char* name;
    // Called in the test body, so the large scene messages are built only when their own case
    // runs.
    std::function<juce::OSCMessage()> message;
    std::vector<std::string> expected; // the lines of Reply_log; empty: dropped
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Reply_case.
void PrintTo (const Reply_case& c, std::ostream* out)
{
    *out << c.name;
}

// Mirrors the numbers in player_state(); each case appends the entry count and any entries.
const std::string empty_player =
    "player position=12 playing=0 speed=1.5 index=2 ltc=0/0/8 rate=24 tc=10:00:59:24 entries=";

class ORVNOSCClient_replies : public ::testing::TestWithParam<Reply_case>
{
};

// The client's clock reads 5 while the pong echoes a counter from before its wrap.
TEST_P (ORVNOSCClient_replies, are_delivered_whole_or_not_at_all)
{
    ORVNOSCClient client (1, [] { return juce::uint32 (5); });
    Reply_log log;
    client.addListener (&log);
    client.oscMessageReceived (GetParam().message());
    EXPECT_EQ (log.lines, GetParam().expected);
    // The log is declared after the client and so destroyed first; it must be off the listener
    // list by then.
    client.removeListener (&log);
}

// The cases pin both sides of each limit: 4096 sources are delivered and 4097 dropped. Argument
// types are strict, so an int where a float belongs drops the whole reply, except in the preset
// list, where a leading int only leaves the current name empty. For the wrapped pong, -7 read as
// unsigned is 4294967289, and 5 minus that modulo 2^32 is 12.
INSTANTIATE_TEST_SUITE_P (
    ORVNOSCClient,
    ORVNOSCClient_replies,
    ::testing::Values (
        Reply_case{"player_no_entries", [] { return player_state (0); }, {empty_player + "0"}},
        Reply_case{"player_one_entry_extra_ignored",
                   []
                   {
                       return with (player_state (1),
                                    [] (auto& m)
                                    {
                                        add_entry (m, "Intro");
                                        // A surplus argument after the announced entries does not
                                        // spoil the reply.
                                        m.addInt32 (99);
                                    });
                   },
                   {empty_player + "1 [Intro 0.5 01 30 2/2 00:00:01:00]"}},
        Reply_case{"player_count_2_one_entry",
                   [] { return with (player_state (2), [] (auto& m) { add_entry (m, "a"); }); },
                   {}},
        Reply_case{
            "player_int_gain", [] { return with (player_state (1), [] (auto& m) { add_entry (m, "a", 1); }); }, {}},
        Reply_case{"player_count_negative", [] { return player_state (-1); }, {}},
        Reply_case{"player_count_huge", [] { return player_state (2147483647); }, {}},
        Reply_case{"player_float_timecode",
                   [] { return with (player_state (0), [] (auto& m) { m[12] = juce::OSCArgument (1.0f); }); },
                   {}},
        Reply_case{"player_position_as_int",
                   [] { return with (player_state (0), [] (auto& m) { m[0] = juce::OSCArgument (12); }); },
                   {}},
        Reply_case{"scene_empty",
                   [] { return scene (0, 0); },
                   {"scene scale=1,2 rotation=90 translation=0.5,-1 osc=3 sources=0"}},
        Reply_case{"scene_4096",
                   [] { return scene (4096, 4096); },
                   {"scene scale=1,2 rotation=90 translation=0.5,-1 osc=3 sources=4096 last=s4095@4096 4095 1"}},
        Reply_case{"scene_4097", [] { return scene (4097, 4097); }, {}},
        Reply_case{"scene_negative", [] { return scene (-1, 0); }, {}},
        Reply_case{"scene_missing_source", [] { return scene (3, 2); }, {}},
        Reply_case{"scene_int_channel_as_float",
                   [] { return with (scene (1, 1), [] (auto& m) { m[18] = juce::OSCArgument (1.0f); }); },
                   {}},
        Reply_case{"master_gain", [] { return juce::OSCMessage ("/orvn/master_gain", 0.5f); }, {"gain 0.5"}},
        Reply_case{"master_gain_int", [] { return juce::OSCMessage ("/orvn/master_gain", 1); }, {}},
        Reply_case{"master_gain_two", [] { return juce::OSCMessage ("/orvn/master_gain", 0.5f, 0.5f); }, {}},
        Reply_case{"master_muted_5", [] { return juce::OSCMessage ("/orvn/master_muted", 5); }, {"muted 1"}},
        Reply_case{"master_muted_float", [] { return juce::OSCMessage ("/orvn/master_muted", 1.0f); }, {}},
        Reply_case{"presets",
                   [] {
                       // The first string is the current preset and the rest are the list, so B
                       // appears twice here but once in names.
                       return juce::OSCMessage (
                           "/orvn/preset_list", juce::String ("B"), juce::String ("A"), juce::String ("B"));
                   },
                   {"presets current='B' names=A,B"}},
        Reply_case{"presets_int_current",
                   [] { return juce::OSCMessage ("/orvn/preset_list", 1, juce::String ("A"), juce::String ("B")); },
                   {"presets current='' names=A,B"}},
        Reply_case{
            "presets_none", [] { return juce::OSCMessage ("/orvn/preset_list"); }, {"presets current='' names="}},
        Reply_case{
            "presets_int_name", [] { return juce::OSCMessage ("/orvn/preset_list", juce::String ("A"), 1); }, {}},
        Reply_case{"pong_across_the_wrap", [] { return juce::OSCMessage ("/orvn/pong", -7); }, {"pong 12"}},
        Reply_case{"pong_plain", [] { return juce::OSCMessage ("/orvn/pong", 2); }, {"pong 3"}},
        Reply_case{"pong_float", [] { return juce::OSCMessage ("/orvn/pong", 2.0f); }, {}},
        Reply_case{"longer_address", [] { return juce::OSCMessage ("/orvn/scene/x"); }, {}},
        Reply_case{"wildcard_address", [] { return juce::OSCMessage ("/orvn/*", 0.5f); }, {}},
        Reply_case{"unknown_address", [] { return juce::OSCMessage ("/orvn/master/gain", 0.5f); }, {}}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (OSCReplyParser, a_pong_from_12_ms_ago_reads_12_with_the_real_counter_too)
{
    // One reading serves both as the echoed value and as the clock, so the result is exactly 12
    // however long the test takes.
    const auto now = juce::Time::getMillisecondCounter();
    const auto round_trip =
        orvn::OSCReplyParser::parsePong (juce::OSCMessage ("/orvn/pong", static_cast<juce::int32> (now - 12)), now);
    EXPECT_EQ (round_trip, 12);
}

// A count from the wire must not size anything before its arguments are there.
TEST (OSCReplyParser, a_huge_entry_count_allocates_nothing_for_it)
{
    const auto message = player_state (2147483647);
    // Read after the message is built, so that only the parser's own allocations count.
    const auto before = orvn_test::total_bytes_allocated();
    EXPECT_FALSE (orvn::OSCReplyParser::parsePlayerState (message).has_value());
    EXPECT_LT (orvn_test::total_bytes_allocated() - before, 4096u);

    // 4096 is a count the parser accepts when the sources are there, so this refusal must come
    // from the missing arguments and not from the upper limit.
    const auto scene_message = scene (4096, 0);
    const auto before_scene = orvn_test::total_bytes_allocated();
    EXPECT_FALSE (orvn::OSCReplyParser::parseScene (scene_message).has_value());
    EXPECT_LT (orvn_test::total_bytes_allocated() - before_scene, 4096u);
}

// A listener may leave during a delivery; the ones already called stay called once.
TEST (ORVNOSCClient, a_listener_removed_during_a_reply_is_not_called_for_it)
{
    ORVNOSCClient client (1);
    Reply_log first, third;
    struct Remover : Reply_log
    {
        ORVNOSCClient* client = nullptr;
        Reply_log* victim = nullptr;
        void masterMutedReceived (bool muted) override
        {
            Reply_log::masterMutedReceived (muted);
            client->removeListener (victim);
        }
    } remover;
    remover.client = &client;
    remover.victim = &first;
    client.addListener (&first);
    client.addListener (&remover);
    client.addListener (&third);

    client.oscMessageReceived (juce::OSCMessage ("/orvn/master_muted", 1));
    EXPECT_EQ (third.lines.size(), 1u);
    EXPECT_EQ (remover.lines.size(), 1u);
    // Stays empty only if the remover is called before it, although first was added earlier:
    // delivery has to reach later listeners first.
    EXPECT_TRUE (first.lines.empty());
    client.removeListener (&remover);
    client.removeListener (&third);
}
} // namespace
