// The remote's OSC round trip: the real client against the renderer's real OSC server on
// loopback, both served by one message loop in this process (one that waits for messages as
// the program's does, not JUCE's runDispatchLoopUntil), with the server's per-sender
// reply budget lifted. Pings ("/orvn/ping" to "/orvn/pong") are kept in flight 16 at a
// time; each pong sends the next ping. Reported: round trips a second and the single round
// trip's p50 and p99 (microseconds, timed by the client's own clock seam); with one in
// flight the p99 is a lone round trip's, with 16 it includes the wait behind the others,
// about 16 / (round trips a second) on average. The scene row
// asks for a scene of 256 sources instead. The remote itself needs about 90 round trips a
// second (gain and mute at 25 Hz, the ping at 10 Hz, one page's poll).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Bench_pass.h"
#include "Bench_timing.h"
#include "Message_loop.h"
#include "Network/OSC/Server/ORVNOSCServer.h"
#include "orvn_osc/Osc_address_table.h"
#include "orvn_osc_client/ORVNOSCClient.h"

namespace
{
using bench::Clock;
using bench::percentile;

struct Idle_player : Osc_player
{
    void play() override {}
    void stop() override {}
    void pause() override {}
    void nextTrack() override {}
    void previousTrack() override {}
    int item_count() const override { return 0; }
    void setCurrentItem (int) override {}
    void set_scrubbing (bool) override {}
    void set_was_playing_before_scrub (bool) override {}
    void setPosition (double, bool) override {}
    void set_random (bool) override {}
    void set_repeat (bool) override {}
    void set_tc_lock (bool) override {}
    void set_ltc_channel (int) override {}
    State state() const override { return {}; }
    std::vector<Entry> playlist (std::size_t) const override { return {}; }
};

// A renderer with a fixed number of live sources and nothing else.
struct Bench_host : Osc_server_host, Proxy_source_host
{
    explicit Bench_host (int source_count)
    {
        for (int i = 0; i < source_count; ++i)
        {
            zk::orvane::model::Source source;
            source.name = "Source " + std::to_string (i + 1);
            source.channel = i;
            source.position.x = 0.5;
            sources.push_back (source);
        }
    }
    float get_master_gain() const override { return 1.0f; }
    bool is_master_muted() const override { return false; }
    void setMasterGain (float) override {}
    void setMasterMute (bool) override {}
    Preset_load_result loadPreset (const juce::String&) override { return Preset_load_result::not_found; }
    juce::File getPresetDirectory() override { return {}; }
    juce::String current_preset_name() override { return {}; }
    void apply_global_transform (const Transform&) override {}
    void apply_reference_point (float, float, float) override {}
    void for_each_live_source (const std::function<void (const zk::orvane::model::Source&)>& fn) override
    {
        for (const auto& source : sources)
            fn (source);
    }
    int input_channel_count() const override { return static_cast<int> (sources.size()); }
    Osc_player& osc_player() override { return player; }
    void osc_alert (const juce::String&) override {}
    int link_port() const override { return 0; }
    void drag_sources_to (const std::vector<Channel_position>&) override {}

    std::vector<zk::orvane::model::Source> sources;
    Idle_player player;
};

struct Silent_log : OSCLogger
{
    using OSCLogger::log;
    void log (const std::string&) override {}
};

juce::uint32 microseconds_now()
{
    return static_cast<juce::uint32> (juce::Time::getHighResolutionTicks() * 1000000 /
                                      juce::Time::getHighResolutionTicksPerSecond());
}

// Keeps `in_flight` requests going; each answer sends the next.
struct Round_trips : orvn::ORVNOSCClient::Listener
{
    Round_trips (orvn::ORVNOSCClient& client, bool scene) : client (client), scene (scene) {}

    void send()
    {
        if (scene)
        {
            sent_at.push_back (Clock::now());
            client.send (juce::OSCMessage (orvn::address_of (orvn::Osc_handler::get_scene)));
        }
        else
            client.send (juce::OSCMessage (orvn::address_of (orvn::Osc_handler::ping),
                                           static_cast<juce::int32> (microseconds_now())));
    }

    void pongReceived (int microseconds) override
    {
        if (scene)
            return;
        round_trips_us.push_back (microseconds);
        ++answered;
        send();
    }

    void sceneReceived (const orvn::Scene&) override
    {
        if (!scene || sent_at.empty())
            return;
        // Answers come in the order asked.
        round_trips_us.push_back (std::chrono::duration<double, std::micro> (Clock::now() - sent_at.front()).count());
        sent_at.erase (sent_at.begin());
        ++answered;
        send();
    }

    orvn::ORVNOSCClient& client;
    bool scene;
    std::vector<Clock::time_point> sent_at;
    std::vector<double> round_trips_us;
    long answered = 0;
};

void run_round_trips (benchmark::State& state, bool scene, int in_flight, int sources)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    Bench_host host (sources);
    Silent_log log;
    Osc_server_settings settings{"127.0.0.1", 0};
    settings.reply_limits.replies_per_second = 1.0e9;
    settings.reply_limits.replies_per_address_per_second = 1.0e9;
    settings.reply_limits.bytes_per_second = 1.0e12;
    ORVNOSCServer server (host, host, log, "127.0.0.1", settings);
    orvn::ORVNOSCClient client (server.listening_port(), microseconds_now);
    client.connect ("127.0.0.1", 0);
    Round_trips trips (client, scene);
    client.addListener (&trips);

    bench::Message_loop loop;
    for (int i = 0; i < in_flight; ++i)
        trips.send();
    const auto start = Clock::now();
    // One iteration is one answer; one dispatch may bring several.
    long iterations = 0;
    for (auto _ : state)
    {
        const auto next = ++iterations;
        if (!loop.run_until ([&] { return trips.answered >= next; }, std::chrono::seconds (5)))
        {
            state.SkipWithError ("no answer for 5 s");
            break;
        }
    }
    const auto seconds = bench::milliseconds (Clock::now() - start) / 1000.0;
    client.removeListener (&trips);

    state.counters["round_trips_per_s"] = static_cast<double> (trips.answered) / seconds;
    state.counters["p50_us"] = percentile (trips.round_trips_us, 0.5);
    state.counters["p99_us"] = percentile (trips.round_trips_us, 0.99);
}

void BM_osc_round_trip (benchmark::State& state)
{
    run_round_trips (state, false, static_cast<int> (state.range (0)), 0);
}

void BM_osc_round_trip_scene (benchmark::State& state)
{
    run_round_trips (state, true, 4, static_cast<int> (state.range (0)));
}
} // namespace

BENCHMARK (BM_osc_round_trip)
    ->Name ("osc_round_trip")
    ->ArgName ("in_flight")
    ->Arg (1)
    ->Arg (16)
    ->Iterations (orvn_bench::iterations (20000))
    ->UseRealTime();
BENCHMARK (BM_osc_round_trip_scene)
    ->Name ("osc_round_trip_scene")
    ->ArgName ("sources")
    ->Arg (256)
    ->Iterations (orvn_bench::iterations (3000))
    ->UseRealTime();
