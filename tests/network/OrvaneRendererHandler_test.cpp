/*
 * Drives connected plug-in peers against a started server and checks two sides of each exchange:
 * the calls a peer receives and the host's table of sources. A typical test starts the server,
 * connects peers, sends diffs or drags, pumps until the expected effect shows, and then compares.
 * Sending does not wait for the effect, so a check made without pumping first could run too early.
 * A peer records its calls in order of arrival, so a count taken before an action is also the
 * index of the first call that action causes. To show that something was not sent, tests cause a
 * later, known call and check that it comes next.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Link_fixture.h"

namespace networking::testing
{
namespace
{
    namespace model = zk::orvane::model;
    using model::Set_source_channel_result;

    // Gives a diff that names its slot and sets no other field, so a test adds just the fields it
    // is about. The index is narrowed to 16 bits; the largest one used here, 300, fits.
    model::SourceDiff diff_for (int source_index)
    {
        model::SourceDiff diff;
        diff.source_index = static_cast<int16_t> (source_index);
        return diff;
    }

    // A claim is a diff whose channel field is set, with the slot index equal to the channel:
    // claiming 3 addresses slot 3. An empty name leaves the name field unset instead of sending an
    // empty string, which is how the move test checks that the old name is kept.
    model::SourceDiff claim_of (int channel, const std::string& name = {})
    {
        auto diff = diff_for (channel);
        diff.__set_channel (static_cast<int16_t> (channel));
        if (!name.empty())
            diff.__set_name (name);
        return diff;
    }

    bool has_call (const Plugin_peer& peer, const std::string& method)
    {
        // One snapshot is searched, so both iterators belong to the same vector.
        const auto calls = peer.calls();
        return std::any_of (calls.begin(), calls.end(), [&] (const auto& call) { return call.method == method; });
    }

    // Keeps the order in which the sources were sent; a test that compares several channels sorts
    // the result first.
    std::vector<int> channels_of (const std::vector<model::Source>& sources)
    {
        std::vector<int> channels;
        for (const auto& source : sources)
            channels.push_back (source.channel);
        return channels;
    }

    // Adds the claim handshake and a look at the newest call to the link fixture. The tests expect
    // post_source_states to reach sessions that hold a channel, while a peer holding none still
    // gets forwarded diffs. The expected call counts depend on that difference.
    class HandlerTest : public Link_fixture
    {
    protected:
        // Claims channel for peer and waits for the answer (and the broadcast that follows a success).
        void claim (Plugin_peer& peer, int channel, const std::string& name = {})
        {
            // Taken before sending, so that answers to an earlier claim by the same peer cannot
            // end this wait.
            const auto before = peer.call_count();
            peer.renderer().apply_source_diff (claim_of (channel, name));
            // A result of 0 ends the wait at once. After any other result the loop goes on until
            // post_source_states arrives, so the peer's calls for a successful claim are complete
            // on return. A failed assertion here leaves this helper, not the test that called it.
            ASSERT_TRUE (pump (
                [&]
                {
                    const auto calls = peer.calls();
                    for (auto i = before; i < calls.size(); ++i)
                    {
                        if (calls[i].method == "post_set_source_channel_result" && calls[i].result == 0)
                            return true;
                        if (calls[i].method == "post_source_states")
                            return true;
                    }
                    return false;
                }));
        }

        // Returns a default call when nothing has arrived yet, so wait conditions can compare its
        // method from the first pump on.
        Plugin_call last_call (const Plugin_peer& peer)
        {
            const auto calls = peer.calls();
            return calls.empty() ? Plugin_call() : calls.back();
        }
    };
} // namespace

TEST_F (HandlerTest, claim_answers_channel_claimed_then_the_result_then_the_source_states)
{
    start();
    auto& plugin = connect();
    plugin.renderer().apply_source_diff (claim_of (3, "Vox"));
    // A first claim gives its sender three calls, and their order is part of what is checked. The
    // text "Channel claimed" travels through post_error although the claim succeeded.
    ASSERT_TRUE (wait_calls (plugin, 3));

    const auto calls = plugin.calls();
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[0].method, "post_error");
    EXPECT_EQ (calls[0].text, "Channel claimed");
    EXPECT_EQ (calls[1].method, "post_set_source_channel_result");
    EXPECT_EQ (calls[1].result, Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED);
    EXPECT_EQ (calls[2].method, "post_source_states");
    ASSERT_EQ (calls[2].sources.size(), 1u);
    EXPECT_EQ (calls[2].sources[0].name, "Vox");
    EXPECT_EQ (calls[2].sources[0].channel, 3);

    EXPECT_EQ (host->sources[3].channel, 3);
    EXPECT_EQ (host->name_of (3), "Vox");
    // The table keeps names at a fixed width: the stored string has 128 characters, while name_of
    // (3) yields just "Vox".
    EXPECT_EQ (host->sources[3].name.size(), 128u);
}

TEST_F (HandlerTest, each_frame_is_processed_with_its_own_session_current)
{
    start();
    auto& first = connect();
    auto& second = connect();
    auto& third = connect();
    EXPECT_EQ (host->current_session, nullptr) << "a new connection is not a request";

    // Interleaved, and two frames of one peer in one write.
    first.renderer().apply_source_diff (claim_of (1));
    second.send_raw (framed_call ([] (auto& client) { client.apply_source_diff (claim_of (2)); }) +
                     framed_call ([] (auto& client) { client.apply_source_diff (claim_of (2)); }));
    third.renderer().apply_source_diff (claim_of (3));
    // One entry is recorded for each diff processed: 1 from the first peer, 2 from the second and
    // 1 from the third make 4.
    ASSERT_TRUE (pump ([&] { return host->diff_senders.size() == 4; }));

    std::map<std::string, int> seen;
    for (const auto& sender : host->diff_senders)
        ++seen[sender];
    EXPECT_EQ (seen[first.address()], 1);
    EXPECT_EQ (seen[second.address()], 2);
    EXPECT_EQ (seen[third.address()], 1);
    EXPECT_EQ (host->current_session, nullptr) << "cleared after every frame";

    // The number is both the channel the peer claimed and the slot its session must hold
    // afterwards. A diff handled under another peer's session would put the wrong index here.
    for (const auto& expected : {std::pair{&first, 1}, {&second, 2}, {&third, 3}})
    {
        auto* const peer = expected.first;
        const int channel = expected.second;
        // The host having handled the diff does not mean that the answer has reached the peer, so
        // this is waited for separately.
        ASSERT_TRUE (pump ([&] { return has_call (*peer, "post_set_source_channel_result"); }));
        // Sessions are not keyed by address, so the entry is found by comparing the peer address
        // stored in it.
        const auto held = std::find_if (host->sessions.begin(),
                                        host->sessions.end(),
                                        [&] (const auto& entry) { return entry.second->peer == peer->address(); });
        ASSERT_NE (held, host->sessions.end());
        EXPECT_EQ (held->second->source_index, channel);
    }
}

TEST_F (HandlerTest, a_second_claimant_of_a_held_channel_is_refused_and_loses_its_slot)
{
    start();
    auto& holder = connect();
    auto& claimant = connect();
    claim (holder, 3);
    claim (claimant, 5);
    // Three calls come from the holder's own claim and one from the broadcast for channel 5.
    // Waiting for all four keeps a late broadcast from being counted as a result of the refusal
    // below.
    ASSERT_TRUE (wait_calls (holder, 4)) << "own claim, then the broadcast of the second";
    const auto holder_calls = holder.call_count();

    claimant.renderer().apply_source_diff (claim_of (3));
    // A refusal has no broadcast after it, so its result stays the claimant's last call.
    ASSERT_TRUE (pump ([&] { return last_call (claimant).method == "post_set_source_channel_result"; }));
    EXPECT_EQ (last_call (claimant).result, Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN);
    EXPECT_EQ (host->sources[5].channel, -1) << "the refused claimant's slot is freed";
    EXPECT_EQ (host->sources[3].channel, 3);

    // No broadcast followed the refusal: the holder's next call is the one a later claim causes.
    auto& late = connect();
    claim (late, 7);
    ASSERT_TRUE (wait_calls (holder, holder_calls + 1));
    const auto after = holder.calls();
    // The exact count is the proof: a broadcast caused by the refusal would have made it one
    // higher. The two sources in the last call are channels 3 and 7, since slot 5 was given up.
    ASSERT_EQ (after.size(), holder_calls + 1);
    EXPECT_EQ (after.back().method, "post_source_states");
    EXPECT_EQ (channels_of (after.back().sources).size(), 2u);
}

TEST_F (HandlerTest, a_gain_diff_reaches_the_other_subscribed_sessions_byte_for_byte)
{
    start();
    auto& sender = connect();
    auto& holder = connect();
    auto& listener = connect(); // holds nothing, subscribed
    auto& unsubscribed = connect();
    claim (sender, 1);
    claim (holder, 2);
    claim (unsubscribed, 4);
    unsubscribed.renderer().set_source_subscribe_to_scene_updates (false);
    // Changing the subscription brings no answer to the peer, so the host's session flag is
    // watched instead.
    ASSERT_TRUE (pump (
        [&]
        {
            for (const auto& [protocol, session] : host->sessions)
                if (!session->subscribed)
                    return true;
            return false;
        }));
    // The sender has 3 calls of its own and 2 broadcasts, for channels 2 and 4. The holder has 3
    // of its own and 1 broadcast, for channel 4, because it held nothing when channel 1 was
    // claimed.
    ASSERT_TRUE (wait_calls (sender, 5));
    ASSERT_TRUE (wait_calls (holder, 4));
    const auto sender_calls = sender.call_count();
    const auto unsubscribed_calls = unsubscribed.call_count();

    auto gain = diff_for (1);
    gain.__set_gain (12345);
    // Framed once and kept, so the bytes sent can be compared with the frame each receiver
    // records.
    const auto sent = framed_call ([&] (auto& client) { client.apply_source_diff (gain); });
    sender.send_raw (sent);

    for (auto* peer : {&holder, &listener})
    {
        ASSERT_TRUE (pump ([&] { return last_call (*peer).method == "apply_source_diff"; }));
        EXPECT_EQ (last_call (*peer).frame, sent);
    }
    // A fresh claim has gain 1.0, so any other value shows that the diff was also applied to the
    // table and not merely passed on.
    EXPECT_NE (host->sources[1].gain, 1.0);

    // Barriers: a claim result reaches the unsubscribed session and a broadcast the sender;
    // neither saw the diff before them.
    unsubscribed.renderer().apply_source_diff (claim_of (4));
    auto& late = connect();
    claim (late, 9);
    ASSERT_TRUE (wait_calls (unsubscribed, unsubscribed_calls + 1));
    ASSERT_TRUE (wait_calls (sender, sender_calls + 1));
    // Claiming a channel the session already holds is answered with the result directly, without
    // the "Channel claimed" text a first claim gets. That is why the result is the very next call.
    EXPECT_EQ (unsubscribed.calls()[unsubscribed_calls].method, "post_set_source_channel_result");
    EXPECT_EQ (unsubscribed.calls().size(), unsubscribed_calls + 1) << "no broadcast to an unsubscribed session";
    EXPECT_EQ (sender.calls()[sender_calls].method, "post_source_states");
}

TEST_F (HandlerTest, a_diff_without_channel_from_a_session_holding_nothing_changes_nothing)
{
    start();
    auto& idle = connect();
    auto& holder = connect();
    claim (holder, 2);
    const auto holder_calls = holder.call_count();
    // A copy of the whole table, so a change to any slot would show, not just one to slot 2.
    const auto table = host->sources;

    auto gain = diff_for (2);
    gain.__set_gain (100);
    idle.renderer().apply_source_diff (gain);
    // The two entries are the holder's claim and this gain diff. The sender is recorded even
    // though the diff has no effect, which gives the test something to wait for.
    ASSERT_TRUE (pump ([&] { return host->diff_senders.size() == 2; }));
    EXPECT_EQ (host->sources, table);

    claim (idle, 6);
    ASSERT_TRUE (wait_calls (holder, holder_calls + 1));
    // Had the ignored gain been forwarded, an apply_source_diff would stand at this index, ahead
    // of the broadcast for channel 6.
    EXPECT_EQ (holder.calls()[holder_calls].method, "post_source_states");
}

TEST_F (HandlerTest, a_disconnect_frees_the_slot_and_broadcasts)
{
    start();
    auto& leaving = connect();
    auto& staying = connect();
    claim (leaving, 4);
    claim (staying, 5);
    const auto staying_calls = staying.call_count();

    // Capturing starts before the close, so the line logged for the disconnect is caught.
    Stream_capture log;
    leaving.close();
    ASSERT_TRUE (pump ([&] { return host->session_count() == 1; }));
    // The session count drops on the host; the broadcast still has to travel to the remaining
    // peer.
    ASSERT_TRUE (wait_calls (staying, staying_calls + 1));

    EXPECT_EQ (host->sources[4].channel, -1);
    const auto broadcast = staying.calls()[staying_calls];
    EXPECT_EQ (broadcast.method, "post_source_states");
    EXPECT_EQ (channels_of (broadcast.sources), std::vector<int>{5});
    EXPECT_EQ (log.count_containing ("End of file"), 1u);
}

TEST_F (HandlerTest, moving_to_a_free_slot_carries_the_source_along)
{
    start();
    auto& mover = connect();
    auto& other = connect();
    claim (mover, 2, "Piano");
    auto looks = diff_for (2);
    looks.__set_colour (0x00FF0000);
    looks.__set_gain (-5000);
    looks.__set_direct_output_channel (7);
    mover.renderer().apply_source_diff (looks);
    // The other peer holds no channel yet, so the claim of 2 sent it nothing and its single call
    // is the forwarded diff. Waiting for that call keeps it out of the count taken below.
    ASSERT_TRUE (pump ([&] { return host->sources[2].direct_output_channel == 7 && other.call_count() == 1; }));
    // Holding a channel makes this peer a receiver of the broadcast that the move causes.
    claim (other, 8);
    // A copy, because the move frees slot 2 and its values could not be compared afterwards.
    const auto before = host->sources[2];
    const auto other_calls = other.call_count();

    // No name, colour or gain is sent with this claim, so what slot 5 shows afterwards came from
    // slot 2.
    claim (mover, 5);
    ASSERT_TRUE (wait_calls (other, other_calls + 1));

    const auto& moved = host->sources[5];
    EXPECT_EQ (host->name_of (5), "Piano");
    EXPECT_EQ (moved.colour, before.colour);
    EXPECT_EQ (moved.gain, before.gain);
    EXPECT_EQ (moved.direct_output_channel, 7);
    EXPECT_EQ (moved.channel, 5);
    EXPECT_EQ (host->sources[2].channel, -1);
    const auto broadcast = other.calls()[other_calls];
    ASSERT_EQ (broadcast.method, "post_source_states");
    auto channels = channels_of (broadcast.sources);
    // The order of sources within a broadcast is not part of what is checked.
    std::sort (channels.begin(), channels.end());
    EXPECT_EQ (channels, (std::vector<int>{5, 8}));
}

TEST_F (HandlerTest, a_new_claim_starts_from_the_defaults_not_from_old_values)
{
    start();
    // Leftovers are written straight into the slot before anyone claims it. Replacing three
    // characters with three keeps the length of the stored name unchanged.
    host->sources[6].gain = 0.25;
    host->sources[6].position.x = 0.5;
    host->sources[6].name.replace (0, 3, "Old");

    auto& plugin = connect();
    claim (plugin, 6, "New");
    EXPECT_EQ (host->name_of (6), "New");
    EXPECT_EQ (host->sources[6].gain, 1.0);
    EXPECT_NEAR (host->sources[6].position.x, 0.0, 1e-4) << "the origin, as closely as 16 bits carry it";
}

// The input count the server is started with, the channel claimed, and the result code the peer
// must receive.
struct Input_limit_case
{
    std::size_t inputs;
    int channel;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Input_limit_case. Without it, a failing case would be shown as raw bytes.
void PrintTo (const Input_limit_case& c, std::ostream* out)
{
    *out << c.inputs << " inputs, channel " << c.channel;
}

// Adds GetParam() to the handler fixture, so the claim tests and the parameterised limit test
// share one setup.
class InputLimitTest : public HandlerTest, public ::testing::WithParamInterface<Input_limit_case>
{
};

TEST_P (InputLimitTest, claims_stop_at_the_claimable_channel_count)
{
    start (GetParam().inputs);
    auto& plugin = connect();
    plugin.renderer().apply_source_diff (claim_of (GetParam().channel));
    ASSERT_TRUE (pump ([&] { return has_call (plugin, "post_set_source_channel_result"); }));
    // A claim also brings other calls, such as post_error, so just the result calls are compared.
    for (const auto& call : plugin.calls())
    {
        if (call.method == "post_set_source_channel_result")
        {
            EXPECT_EQ (call.result, GetParam().expected);
        }
    }
}

// Each limit is tested on both sides. With 8 inputs, channel 7 is the last one accepted and 8 is
// refused. With 300 inputs, 255 is accepted and 256 refused although the device has that input, so
// the table size limits claims as well. The negative channel covers the lower end.
INSTANTIATE_TEST_SUITE_P (
    Channels,
    InputLimitTest,
    ::testing::Values (Input_limit_case{8, 7, Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED},
                       Input_limit_case{8, 8, Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN},
                       Input_limit_case{300, 255, Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED},
                       Input_limit_case{300, 256, Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN},
                       Input_limit_case{8, -1, Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN}));

// Without a device there are no input channels: the refusal is the only answer the link
// has, so the log says why.
TEST_F (HandlerTest, a_claim_while_no_audio_device_runs_is_refused_and_logged_as_such)
{
    struct Case
    {
        std::size_t inputs;
        int channel;
        bool logged;
    };
    // The third case is the counterpart: a device with 8 inputs is running, so channel 8 is
    // refused with the same code but must not be blamed on a missing device.
    for (const auto& c : {Case{0, 3, true}, Case{0, 0, true}, Case{8, 8, false}})
    {
        start (c.inputs);
        auto& plugin = connect();
        Stream_capture log;
        plugin.renderer().apply_source_diff (claim_of (c.channel));
        ASSERT_TRUE (pump ([&] { return has_call (plugin, "post_set_source_channel_result"); }));
        EXPECT_EQ (last_call (plugin).result, Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN);
        // The newline is part of the match, so the logged line has to end right after "refused".
        const auto line = "no audio device: channel " + std::to_string (c.channel) + " refused\n";
        EXPECT_EQ (log.text().find (line) != std::string::npos, c.logged) << c.inputs << " inputs: " << log.text();
        // Each round starts its own server. The peers go before the server they are connected to,
        // and the reference to the plug-in is not used after this.
        peers.clear();
        server.reset();
    }
}

// The result has one refusal code, "already taken": a channel the device does not have is
// explained in the error text the plug-in shows, and in the log once per plug-in and channel.
TEST_F (HandlerTest, a_claim_beyond_the_inputs_is_refused_with_its_reason_and_logged_once_per_plugin_and_channel)
{
    struct Case
    {
        std::size_t inputs;
        int channel;
        std::string text;
    };
    // Channel 2 on a device with 2 inputs is the first one out of range, and 20 is far beyond it;
    // both texts give the valid range as 0 to 1. A missing device and a negative channel have
    // texts of their own.
    const Case cases[] = {
        {2, 20, "Channel 20 refused: the audio device has 2 inputs (channels 0 to 1)"},
        {2, 2, "Channel 2 refused: the audio device has 2 inputs (channels 0 to 1)"},
        {0, 3, "Channel 3 refused: no audio device is running"},
        {8, -1, "Channel -1 refused: channels start at 0"},
    };
    for (const auto& c : cases)
    {
        start (c.inputs);
        auto& plugin = connect();
        Stream_capture log;
        SCOPED_TRACE (c.text);
        // Repeating the claim separates the two reports: the peer gets the reason and the result
        // on each of the three attempts, while the log gets one line.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto before = plugin.call_count();
            plugin.renderer().apply_source_diff (claim_of (c.channel));
            // A refusal makes two calls, the error text first and the result second, so both must
            // be there before they are indexed.
            ASSERT_TRUE (pump ([&] { return plugin.call_count() >= before + 2; }));
            const auto calls = plugin.calls();
            EXPECT_EQ (calls[before].method, "post_error");
            EXPECT_EQ (calls[before].text, c.text);
            EXPECT_EQ (calls[before + 1].result, Set_source_channel_result::ERROR_CHANNEL_ALREADY_TAKEN);
        }
        // The line looked for names an input count as the reason, which does not fit a missing
        // device or a negative channel.
        if (c.inputs > 0 && c.channel >= 0)
        {
            const auto line = plugin.address() + ": channel " + std::to_string (c.channel) +
                              " refused: the audio device has " + std::to_string (c.inputs) + " inputs";
            EXPECT_EQ (log.count_containing (line), 1u) << log.text();
        }
        // A channel that exists and is free is still claimed as before.
        if (c.inputs > 0)
        {
            claim (plugin, 0);
            EXPECT_EQ (host->sources[0].channel, 0);
        }
        peers.clear();
        server.reset();
    }
}

// The program's own OSC sources are 256 sessions of one address, made anew each time their
// count changes: what they cause is told once a second for the address, not once per session.
TEST_F (HandlerTest, refused_claims_of_many_sessions_of_one_address_are_told_once_and_then_counted)
{
    start (0);
    Stream_capture log;
    // The pointers are kept while more peers connect, so this relies on connect() leaving existing
    // peers where they are.
    std::vector<Plugin_peer*> plugins;
    for (int k = 0; k < 40; ++k)
        plugins.push_back (&connect());
    for (auto* plugin : plugins)
        plugin->renderer().apply_source_diff (claim_of (3));
    // Every peer is still answered; what is held back is the logging. Waiting for all 40 also
    // makes sure that each refusal was counted before the log is read.
    for (auto* plugin : plugins)
        ASSERT_TRUE (pump ([&] { return has_call (*plugin, "post_set_source_channel_result"); }));
    EXPECT_EQ (log.count_containing ("no audio device: channel 3 refused"), 1u) << log.text();

    // The count is told when the sessions go, whichever of them goes first.
    plugins.front()->close();
    // The two 39s have different origins: here 40 sessions less the closed one, below 40 refusals
    // less the one that was logged.
    ASSERT_TRUE (pump ([&] { return host->session_count() == 39; }));
    EXPECT_EQ (log.count_containing ("39 more lines like the last were left out"), 1u) << log.text();
}

TEST_F (HandlerTest, an_unknown_method_is_answered_and_the_connection_goes_on)
{
    start();
    auto& plugin = connect();
    // A oneway call "nope" with an empty argument struct.
    const std::string body = std::string ("\x80\x01\x00\x04", 4) + std::string ("\x00\x00\x00\x04", 4) + "nope" +
                             std::string ("\x00\x00\x00\x00", 4) + std::string (1, '\0');
    plugin.send_raw (frame_of (body));
    ASSERT_TRUE (wait_calls (plugin, 1));
    EXPECT_EQ (plugin.calls()[0].method, "exception");
    EXPECT_EQ (plugin.calls()[0].text, "Invalid method name: 'nope'");

    // A normal claim on the same connection shows that the unknown call was consumed completely
    // and the stream is still in step.
    claim (plugin, 0);
    EXPECT_EQ (host->sources[0].channel, 0);
}

TEST_F (HandlerTest, drag_end_tells_the_holder_and_shows_the_current_plugin_where_the_source_is)
{
    start();
    auto& holder = connect();
    auto& dragger = connect();
    claim (holder, 3);
    auto move = diff_for (3);
    model::Position far;
    far.x = 2.0;
    far.y = -3.0;
    far.z = 0.5;
    move.__set_full_position (far);
    holder.renderer().apply_source_diff (move);
    // The dragger holds nothing, so the holder's claim sent it no broadcast and this move is its
    // first call.
    ASSERT_TRUE (wait_calls (dragger, 1)) << "the move, forwarded";

    // Sent by a peer, so the dragger's session is current while the host handles it. The holder is
    // told that the drag ended, and the dragger is sent the position the source really has.
    dragger.renderer().drag_end (3);
    ASSERT_TRUE (pump ([&] { return last_call (holder).method == "drag_end"; }));
    EXPECT_EQ (last_call (holder).channel, 3);
    ASSERT_TRUE (wait_calls (dragger, 2));
    EXPECT_EQ (last_call (dragger).method, "apply_source_diff");
    const auto shown = last_call (dragger).diff;
    EXPECT_EQ (shown.source_index, 3);
    EXPECT_TRUE (shown.__isset.full_position);
    EXPECT_EQ (shown.full_position, far);
    // The diff shown to the dragger carries the position and leaves these fields unset, so it
    // cannot overwrite them on the receiving side.
    EXPECT_FALSE (shown.__isset.channel || shown.__isset.gain || shown.__isset.name);
}

TEST_F (HandlerTest, drag_end_outside_a_plugin_request_only_tells_the_holder)
{
    start();
    auto& holder = connect();
    auto& bystander = connect();
    claim (holder, 3);
    const auto bystander_calls = bystander.call_count();

    // The scene editor ends a drag: no plug-in request is being processed.
    host->drag_end (3);
    ASSERT_TRUE (pump ([&] { return last_call (holder).method == "drag_end"; }));
    EXPECT_EQ (bystander.call_count(), bystander_calls);
    EXPECT_EQ (host->current_session, nullptr);
}

TEST_F (HandlerTest, drags_are_relayed_to_the_holder_only_for_valid_channels_and_positions)
{
    start();
    auto& holder = connect();
    auto& dragger = connect();
    claim (holder, 5);
    const auto holder_calls = holder.call_count();

    Stream_capture log;
    model::Position nowhere;
    nowhere.x = std::numeric_limits<double>::quiet_NaN();
    model::Position there;
    there.x = 0.25;
    // The three invalid drags go first on the same connection as the valid ones. Once both valid
    // ones have reached the holder, the refusals have been handled too, and the exact count below
    // shows that none was relayed.
    dragger.renderer().drag_begin (300);
    dragger.renderer().source_dragged (-1, there);
    dragger.renderer().source_dragged (5, nowhere);
    dragger.renderer().drag_begin (5);
    dragger.renderer().source_dragged (5, there);
    ASSERT_TRUE (wait_calls (holder, holder_calls + 2));

    const auto calls = holder.calls();
    ASSERT_EQ (calls.size(), holder_calls + 2);
    EXPECT_EQ (calls[holder_calls].method, "drag_begin");
    EXPECT_EQ (calls[holder_calls + 1].method, "source_dragged");
    EXPECT_EQ (calls[holder_calls + 1].position, there);
    // Three refusals within a second: the first is told, the others are counted.
    EXPECT_EQ (log.count_containing ("Ignoring a drag of channel 300"), 1u) << log.text();
    // The address appears in the one line that was told; the other two refusals left no line of
    // their own yet.
    EXPECT_EQ (log.count_containing (dragger.address()), 1u);
    // Closing the session brings out the pending count: 3 refusals less the 1 already logged gives
    // 2.
    dragger.close();
    ASSERT_TRUE (pump ([&] { return host->session_count() == 1; }));
    EXPECT_EQ (log.count_containing ("2 more lines"), 1u) << log.text();
}

TEST_F (HandlerTest, a_non_finite_position_is_dropped_and_the_rest_of_the_diff_applies)
{
    start();
    auto& sender = connect();
    auto& other = connect();
    claim (sender, 1);
    // Copied before the diff is sent, as the value the slot must still have afterwards.
    const auto position = host->sources[1].position;

    Stream_capture log;
    auto diff = diff_for (1);
    model::Position bad;
    bad.x = std::numeric_limits<double>::infinity();
    // One bad and one good field share a diff, so the test can tell dropping a field from dropping
    // the whole diff.
    diff.__set_full_position (bad);
    diff.__set_gain (-10000);
    sender.renderer().apply_source_diff (diff);
    ASSERT_TRUE (pump ([&] { return other.call_count() > 0 && last_call (other).method == "apply_source_diff"; }));

    EXPECT_EQ (host->sources[1].position, position);
    EXPECT_NE (host->sources[1].gain, 1.0);
    // The receiver gets the reduced diff, with the position unset and the gain kept, so here the
    // forwarded frame is not the one that was sent.
    const auto forwarded = last_call (other).diff;
    EXPECT_FALSE (forwarded.__isset.full_position);
    EXPECT_TRUE (forwarded.__isset.gain);
    EXPECT_EQ (log.count_containing ("non-finite position"), 1u);
}
} // namespace networking::testing
