#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "Link_fixture.h"
#include "Network/Link_writer.h"
#include "Network/OSC/Proxy/In_process_proxy_link.h"
#include "Network/OSC/Proxy/OSC2ORVNProxySource.h"
#include "orvn_model/SourceStateSynchroniser.h"

namespace networking::testing
{
namespace
{
    namespace model = zk::orvane::model;

    class Recording_logger : public OSCLogger
    {
    public:
        using OSCLogger::log;
        void log (const std::string& message) override { lines.push_back (message); }

        std::size_t count (const std::string& line) const
        {
            return std::size_t (std::count (lines.begin(), lines.end(), line));
        }

        std::vector<std::string> lines;
    };

    // Pumps every proxy as the scene tab does, every 20 ms on the message thread.
    class Update_timer : public juce::Timer
    {
    public:
        explicit Update_timer (std::vector<std::unique_ptr<OSC2ORVNProxySource>>& proxies_) : proxies (proxies_)
        {
            startTimer (20);
        }
        ~Update_timer() override { stopTimer(); }
        void timerCallback() override
        {
            for (auto& proxy : proxies)
                proxy->update();
            ++passes;
        }

        int passes = 0;

    private:
        std::vector<std::unique_ptr<OSC2ORVNProxySource>>& proxies;
    };

    std::vector<Plugin_call> calls_named (const Plugin_peer& peer, const std::string& method)
    {
        std::vector<Plugin_call> found;
        for (auto& call : peer.calls())
            if (call.method == method)
                found.push_back (call);
        return found;
    }
} // namespace

// The real link with 8 inputs, the processor's 10 ms poll and the pooled jobs' timer,
// both on the message thread.
class OSC2ORVNProxySource_link : public Link_fixture
{
protected:
    void SetUp() override { start (8); }

    void TearDown() override
    {
        updates.reset();
        proxies.clear();
        run_for (50);
        Link_fixture::TearDown();
    }

    // With knows_inputs the proxy is told the host's input count, as the renderer's own are.
    OSC2ORVNProxySource& add_proxy (int channel,
                                    bool pumped = true,
                                    std::shared_ptr<Reconnect_log> reconnect_log = nullptr,
                                    bool knows_inputs = false)
    {
        Proxy_link_factory links;
        if (in_process)
            links = [this] (zk::network::OrvanePluginHandlerBase& owner, const std::string& host_name)
            {
                return std::make_unique<In_process_proxy_link> (
                    *host, owner, host_name, [this] { return server != nullptr && server->is_listening(); });
            };
        OSC2ORVNProxySource::Input_count inputs;
        if (knows_inputs)
            inputs = [this] { return int (host->input_channels); };
        proxies.push_back (std::make_unique<OSC2ORVNProxySource> (
            logger, "127.0.0.1", [this] { return int (server->listening_port()); }, reconnect_log, links, inputs));
        auto& proxy = *proxies.back();
        proxy.desired.channel = channel;
        proxy.desired.name = "osc " + std::to_string (channel + 1);
        proxy.desired.position.x = 0.5;
        if (pumped && updates == nullptr)
            updates = std::make_unique<Update_timer> (proxies);
        return proxy;
    }

    bool run_until (const std::function<bool()>& done, int limit_ms = 10000)
    {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds (limit_ms);
        while (std::chrono::steady_clock::now() < give_up)
        {
            server->poll();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            if (done())
                return true;
        }
        return false;
    }

    void run_for (int ms)
    {
        run_until ([] { return false; }, ms);
    }

    // Runs until the proxies have been updated `count` times more.
    void run_passes (int count)
    {
        const auto until = updates->passes + count;
        ASSERT_TRUE (run_until ([&] { return updates->passes >= until; }, 60000));
    }

    // A DAW plug-in holding channel 0 that hears the scene.
    Plugin_peer& subscribed_peer()
    {
        auto& peer = connect();
        peer.claim (0);
        peer.renderer().set_source_subscribe_to_scene_updates (true);
        EXPECT_TRUE (run_until ([&] { return host->sources[0].channel == 0; }));
        return peer;
    }

    Recording_logger logger;
    std::vector<std::unique_ptr<OSC2ORVNProxySource>> proxies;
    std::unique_ptr<Update_timer> updates;
    // Proxies as the renderer runs them: sessions of its handler, without a socket.
    bool in_process = false;
};

// The same rules over either link a proxy may have: TCP to the listener, or a session
// of the renderer's own handler.
class Proxy_link_kinds : public OSC2ORVNProxySource_link, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        in_process = GetParam();
        OSC2ORVNProxySource_link::SetUp();
    }
};

std::string link_kind_name (const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "in_process" : "tcp";
}

TEST_P (Proxy_link_kinds, a_proxy_claims_its_channel_and_sends_only_what_changed)
{
    auto& peer = subscribed_peer();
    auto& proxy = add_proxy (2);
    ASSERT_TRUE (run_until ([&] { return proxy.channel_claimed; }));
    EXPECT_EQ (logger.lines,
               (std::vector<std::string>{"OSCProxy: Connecting ...",
                                         "OSCProxy: Connected to 127.0.0.1",
                                         "OSCProxy: Channel claimed",
                                         "OSCProxy: Channel claimed"}));
    EXPECT_EQ (host->name_of (2), "osc 3");
    EXPECT_NEAR (host->sources[2].position.x, 0.5, 1e-4);

    const auto diffs_before = calls_named (peer, "apply_source_diff").size();
    proxy.desired.gain = 0.5;
    ASSERT_TRUE (run_until ([&] { return calls_named (peer, "apply_source_diff").size() > diffs_before; }));
    run_for (60);
    const auto diffs = calls_named (peer, "apply_source_diff");
    ASSERT_EQ (diffs.size(), diffs_before + 1);
    const auto& diff = diffs.back().diff;
    EXPECT_EQ (diff.source_index, 2);
    EXPECT_TRUE (diff.__isset.gain);
    EXPECT_FALSE (diff.__isset.name || diff.__isset.position || diff.__isset.channel || diff.__isset.colour ||
                  diff.__isset.lfe || diff.__isset.volume_attenuation || diff.__isset.presence_attenuation ||
                  diff.__isset.direct_output_channel || diff.__isset.full_position);
    EXPECT_NEAR (host->sources[2].gain, 0.5, 1e-3);
}

TEST_F (OSC2ORVNProxySource_link, changes_made_while_the_claim_is_pending_go_out_together_once_claimed)
{
    auto& peer = subscribed_peer();
    auto& proxy = add_proxy (2, false);
    proxy.update(); // creates the client
    ASSERT_TRUE (run_until ([&] { return proxy.connected; }));
    proxy.update(); // sends the claim
    ASSERT_EQ (proxy.last_sent.channel, 2);

    proxy.desired.gain = 0.25;
    proxy.desired.name = "renamed";
    proxy.update(); // no answer yet: held back
    EXPECT_FALSE (proxy.channel_claimed);
    EXPECT_DOUBLE_EQ (proxy.last_sent.gain, 1.0);

    ASSERT_TRUE (run_until (
        [&]
        {
            proxy.update();
            return !calls_named (peer, "apply_source_diff").empty();
        }));
    run_for (60);
    const auto diffs = calls_named (peer, "apply_source_diff");
    ASSERT_EQ (diffs.size(), 1u);
    EXPECT_TRUE (diffs[0].diff.__isset.gain);
    EXPECT_EQ (diffs[0].diff.name, "renamed");
    EXPECT_EQ (host->name_of (2), "renamed");
}

TEST_P (Proxy_link_kinds, a_drag_relayed_from_a_scene_editor_comes_back_as_a_position_diff)
{
    auto& peer = subscribed_peer();
    auto& proxy = add_proxy (2);
    ASSERT_TRUE (run_until ([&] { return proxy.channel_claimed; }));

    model::Position dragged;
    dragged.x = -0.25;
    dragged.y = 0.125;
    dragged.z = 0.75;
    const auto diffs_before = calls_named (peer, "apply_source_diff").size();
    peer.renderer().source_dragged (2, dragged);
    ASSERT_TRUE (run_until ([&] { return calls_named (peer, "apply_source_diff").size() > diffs_before; }));

    model::Source seen;
    model::SourceStateSynchroniser::applyDiff (seen, calls_named (peer, "apply_source_diff").back().diff, 0);
    const double step = 1.0 / 32767.0;
    EXPECT_NEAR (seen.position.x, dragged.x, step);
    EXPECT_NEAR (seen.position.y, dragged.y, step);
    EXPECT_NEAR (seen.position.z, dragged.z, step);
}

TEST (OSC2ORVNProxySource, a_relayed_drag_for_another_channel_or_to_a_non_finite_position_changes_nothing)
{
    Recording_logger logger;
    OSC2ORVNProxySource proxy (logger, "127.0.0.1");
    proxy.desired.channel = 2;
    proxy.desired.position.x = 0.5;
    const auto before = proxy.desired;

    model::Position elsewhere;
    elsewhere.x = 0.1;
    proxy.source_dragged (3, elsewhere);
    for (const double bad : {std::nan (""), double (INFINITY), -double (INFINITY)})
    {
        model::Position nowhere;
        nowhere.y = bad;
        proxy.source_dragged (2, nowhere);
    }
    EXPECT_EQ (proxy.desired, before);

    proxy.source_dragged (2, elsewhere);
    EXPECT_EQ (proxy.desired.position, elsewhere);
}

// Nothing tells a proxy that does not know the renderer's inputs when its channel comes
// free: it claims again, but only every claim_retry_interval, and says so once.
TEST_P (Proxy_link_kinds, a_refused_proxy_claims_again_now_and_then_and_logs_the_refusal_once)
{
    auto& proxy = add_proxy (9);
    ASSERT_TRUE (run_until ([&] { return proxy.connected; }));
    ASSERT_TRUE (run_until ([&] { return logger.count ("OSCProxy: Channel already taken") == 1; }));
    const auto claims_at_refusal = host->diff_senders.size();
    const auto refused = std::chrono::steady_clock::now();
    run_passes (50);
    const auto stretch = std::chrono::steady_clock::now() - refused;
    const auto allowed = std::size_t (stretch / OSC2ORVNProxySource::claim_retry_interval) + 1;
    EXPECT_LE (host->diff_senders.size() - claims_at_refusal, allowed) << "not a claim at every update";

    ASSERT_TRUE (run_until ([&] { return host->diff_senders.size() > claims_at_refusal; }));
    EXPECT_FALSE (proxy.channel_claimed);
    EXPECT_EQ (logger.count ("OSCProxy: Channel already taken"), 1u);
    EXPECT_EQ (std::count_if (logger.lines.begin(),
                              logger.lines.end(),
                              [] (const std::string& line)
                              { return line.starts_with ("OSCProxy: Channel 9 refused: "); }),
               1);
    EXPECT_EQ (logger.lines.size(), 4u);
}

// Proxies beyond the renderer's inputs, as a count above them leaves: while the inputs stay
// as they are no claim goes again, however long the pump runs; once they change, each proxy
// they now reach takes its channel, with its whole state, and the others wait on.
TEST_P (Proxy_link_kinds, proxies_beyond_the_inputs_claim_again_only_when_the_inputs_change)
{
    for (int channel = 6; channel < 12; ++channel)
        add_proxy (channel, true, nullptr, true);
    ASSERT_TRUE (run_until ([&] { return logger.count ("OSCProxy: Channel already taken") == 4; }));
    ASSERT_TRUE (run_until ([&] { return proxies[0]->channel_claimed && proxies[1]->channel_claimed; }));
    const auto claims = host->diff_senders.size();
    run_passes (50);
    EXPECT_EQ (host->diff_senders.size(), claims) << "no claim while the inputs stay as they are";

    host->input_channels = 10;
    ASSERT_TRUE (run_until ([&] { return proxies[2]->channel_claimed && proxies[3]->channel_claimed; }));
    EXPECT_EQ (host->sources[9].channel, 9);
    EXPECT_EQ (host->name_of (9), "osc 10");
    EXPECT_NEAR (host->sources[9].position.x, 0.5, 1e-4);
    const auto after_growth = host->diff_senders.size();
    run_passes (50);
    EXPECT_EQ (host->diff_senders.size(), after_growth);
    EXPECT_FALSE (proxies[4]->channel_claimed || proxies[5]->channel_claimed);

    host->input_channels = 12;
    ASSERT_TRUE (run_until ([&] { return proxies[4]->channel_claimed && proxies[5]->channel_claimed; }));
    EXPECT_EQ (host->sources[11].channel, 11);
}

TEST_F (OSC2ORVNProxySource_link, with_the_listener_closed_each_text_is_logged_once_per_outage)
{
    server->shutdown_link();
    Stream_capture errors (std::cerr);
    Stream_capture notes (std::clog);
    add_proxy (2);
    run_for (2500);
    EXPECT_EQ (logger.count ("OSCProxy: Connecting ..."), 1u);
    EXPECT_EQ (logger.lines.size(), 2u);
    EXPECT_EQ (logger.lines.back().rfind ("OSCProxy: connect() failed", 0), 0u) << logger.lines.back();
    EXPECT_EQ (errors.count_containing ("connect() failed"), 1u);
    EXPECT_LE (notes.count_containing ("NetworkClientThread::reconnect"), 1u);
}

// When the link goes away every proxy of a collection retries at once: one line, then the
// count of the others once the second is over, not a line per proxy.
TEST_F (OSC2ORVNProxySource_link, proxies_sharing_a_reconnect_log_write_one_line_then_the_count_of_the_rest)
{
    server->shutdown_link();
    Stream_capture notes (std::clog);
    const auto reconnect_log = std::make_shared<Reconnect_log>();
    constexpr int proxy_count = 6;
    for (int channel = 0; channel < proxy_count; ++channel)
        add_proxy (channel, true, reconnect_log);
    const auto counted = std::to_string (proxy_count - 1) + " more like it were left out";
    ASSERT_TRUE (run_until (
        [&]
        {
            reconnect_log->flush (Reconnect_log::clock::now());
            return notes.count_containing (counted) == 1;
        }))
        << notes.text();
    EXPECT_EQ (notes.count_containing ("NetworkClientThread::reconnect"), 2u) << notes.text();
}

TEST (Reconnect_log, the_first_line_of_each_second_is_written_and_the_rest_counted_until_it_is_over)
{
    std::ostringstream out;
    Reconnect_log log (out);
    const auto start = Reconnect_log::clock::now();
    const auto at = [&] (int ms) { return start + std::chrono::milliseconds (ms); };
    for (int i = 0; i < 256; ++i)
        log.reconnecting (at (i));
    log.flush (at (999));
    EXPECT_EQ (out.str(), "NetworkClientThread::reconnect\n");
    log.flush (at (1000));
    log.flush (at (1001));
    EXPECT_EQ (out.str(),
               "NetworkClientThread::reconnect\n"
               "NetworkClientThread::reconnect: 255 more like it were left out\n");

    // The count opened a second of its own: a line within it is counted, the next written with it.
    out.str ("");
    log.reconnecting (at (1500));
    log.reconnecting (at (2100));
    EXPECT_EQ (out.str(),
               "NetworkClientThread::reconnect: 1 more like it were left out\n"
               "NetworkClientThread::reconnect\n");
    out.str ("");
    log.flush (at (9000));
    EXPECT_EQ (out.str(), "");
}

TEST_P (Proxy_link_kinds, after_a_listener_restart_the_proxy_claims_again_and_deleting_it_frees_the_channel)
{
    auto& proxy = add_proxy (2);
    ASSERT_TRUE (run_until ([&] { return proxy.channel_claimed; }));
    logger.lines.clear();

    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_TRUE (server->restart_listener());
    ASSERT_TRUE (run_until ([&] { return !proxy.connected; }));
    ASSERT_TRUE (run_until ([&] { return proxy.channel_claimed; }));
    const auto took = std::chrono::steady_clock::now() - restarted;
    RecordProperty ("reclaim_ms", int (std::chrono::duration_cast<std::chrono::milliseconds> (took).count()));
    // The first line is the failure that ended the connection (its text depends on how the close arrives).
    EXPECT_EQ (logger.count ("OSCProxy: Connected to 127.0.0.1"), 1u);
    EXPECT_EQ (logger.count ("OSCProxy: Channel claimed"), 2u);
    EXPECT_EQ (host->sources[2].channel, 2);

    auto& peer = subscribed_peer();
    proxies.clear();
    ASSERT_TRUE (run_until ([&] { return host->sources[2].channel == -1; }));

    // The broadcast that follows the next claim, not the one for the freed channel, which may still be on its way.
    connect().claim (3);
    const auto holds = [] (const std::vector<model::Source>& sources, int channel)
    { return std::any_of (sources.begin(), sources.end(), [&] (auto& s) { return s.channel == channel; }); };
    ASSERT_TRUE (run_until (
        [&]
        {
            const auto broadcasts = calls_named (peer, "post_source_states");
            return !broadcasts.empty() && holds (broadcasts.back().sources, 3);
        }));
    const auto sources = calls_named (peer, "post_source_states").back().sources;
    EXPECT_TRUE (holds (sources, 0));
    EXPECT_FALSE (holds (sources, 2));
}
// Inside the renderer a proxy follows the link as a plug-in does: no session while the
// link is shut, and one as soon as it listens again; the link's poll counts none of them.
TEST_F (OSC2ORVNProxySource_link, an_in_process_proxy_waits_for_the_link_to_open_and_needs_no_poll)
{
    in_process = true;
    server->shutdown_link();
    auto& proxy = add_proxy (2);
    run_for (300);
    EXPECT_FALSE (proxy.connected);
    EXPECT_EQ (host->session_count(), 0u);

    ASSERT_TRUE (server->restart_listener());
    ASSERT_TRUE (run_until ([&] { return proxy.channel_claimed; }));
    EXPECT_EQ (host->sources[2].channel, 2);
    EXPECT_EQ (host->session_count(), 1u);
    EXPECT_FALSE (server->has_sessions());
    connect();
    EXPECT_TRUE (server->has_sessions());
}

INSTANTIATE_TEST_SUITE_P (OSC2ORVNProxySource, Proxy_link_kinds, ::testing::Bool(), link_kind_name);
} // namespace networking::testing

namespace networking::testing
{
namespace
{
    // Positions a diff carries exactly: a 16-bit code per axis.
    double position_of (int code)
    {
        return (code + 32768.0) * 2.0 / 65535.0 - 1.0;
    }

    int code_of (double position)
    {
        return int (std::lround ((position + 1.0) * 65535.0 * 0.5 - 32768.0));
    }
} // namespace

// Many proxies on a larger link, updated by the test as the scene tab's pump would.
class OSC2ORVNProxySource_many : public OSC2ORVNProxySource_link
{
protected:
    static constexpr int count = 48;

    void SetUp() override { start (count + 1); }

    void add_all()
    {
        for (int channel = 1; channel <= count; ++channel)
            add_proxy (channel, false);
        ASSERT_TRUE (run_until (
            [&]
            {
                update_all();
                return std::all_of (proxies.begin(), proxies.end(), [] (auto& p) { return p->channel_claimed; });
            },
            20000));
    }

    void move_all (int code)
    {
        for (auto& proxy : proxies)
            proxy->desired.position.x = position_of (code);
        update_all();
    }

    void update_all()
    {
        for (auto& proxy : proxies)
            proxy->update();
    }
};

class Many_proxy_links : public OSC2ORVNProxySource_many, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        in_process = GetParam();
        OSC2ORVNProxySource_many::SetUp();
    }
};

// Over TCP writes leave the message thread for the link writer; in the renderer they are
// calls. Either way each proxy's changes reach the renderer, in order, ending at its last
// position.
TEST_P (Many_proxy_links, every_proxy_s_last_position_reaches_the_renderer_after_its_earlier_ones)
{
    auto& peer = subscribed_peer();
    add_all();
    const auto calls_before = peer.calls().size();
    constexpr int moves = 60;
    for (int code = 1; code <= moves; ++code)
    {
        move_all (code);
        // Some passes back to back, some with the link read between.
        if (code % 3 == 0)
            run_for (0);
    }
    // Each channel's codes as the subscribed plug-in heard them, after the claims.
    const auto heard = [&]
    {
        std::map<int, std::vector<int>> codes;
        const auto calls = peer.calls();
        for (std::size_t i = calls_before; i < calls.size(); ++i)
        {
            if (calls[i].method != "apply_source_diff" || !calls[i].diff.__isset.position)
                continue;
            model::Source seen;
            model::SourceStateSynchroniser::applyDiff (seen, calls[i].diff, 0);
            codes[calls[i].diff.source_index].push_back (code_of (seen.position.x));
        }
        return codes;
    };
    const auto arrived = [&]
    {
        for (int channel = 1; channel <= count; ++channel)
            if (code_of (host->sources[std::size_t (channel)].position.x) != moves)
                return false;
        const auto codes = heard();
        return codes.size() == std::size_t (count) &&
               std::all_of (codes.begin(), codes.end(), [&] (auto& entry) { return entry.second.back() == moves; });
    };
    ASSERT_TRUE (run_until (arrived, 20000));
    for (const auto& [channel, codes] : heard())
        EXPECT_TRUE (std::is_sorted (codes.begin(), codes.end()) &&
                     std::adjacent_find (codes.begin(), codes.end()) == codes.end())
            << "channel " << channel << " heard its moves out of order";
}

// Proxies deleted with writes still queued: the writer skips their closed connections,
// its thread ends with the last client, and the renderer frees every channel.
TEST_F (OSC2ORVNProxySource_many, deleting_proxies_with_writes_pending_ends_the_writer_and_frees_their_channels)
{
    add_all();
    EXPECT_EQ (zk::network::Link_writer::live_writers(), 1);
    for (int code = 1; code <= 20; ++code)
        move_all (code);
    updates.reset();
    proxies.clear();
    EXPECT_EQ (zk::network::Link_writer::live_writers(), 0);
    ASSERT_TRUE (run_until (
        [&]
        {
            return std::all_of (
                host->sources.begin(), host->sources.end(), [] (const model::Source& s) { return s.channel == -1; });
        }));

    // A new client starts a new writer.
    auto& proxy = add_proxy (3);
    ASSERT_TRUE (run_until ([&] { return proxy.channel_claimed; }));
    EXPECT_EQ (zk::network::Link_writer::live_writers(), 1);
    EXPECT_EQ (host->sources[3].channel, 3);
}
INSTANTIATE_TEST_SUITE_P (OSC2ORVNProxySource, Many_proxy_links, ::testing::Bool(), link_kind_name);
} // namespace networking::testing
