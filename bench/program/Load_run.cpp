/*
 * Drives a running program with 64 sources moving every 10 ms, over the plug-in link or over OSC,
 * and reports CPU shares, whether the last move arrived and, with a listener, how long the
 * forwards took. Each tick's x position encodes the tick, so a position read back tells which move
 * it came from. run_load parses the mode, waits for the program, connects the listener and then
 * the movers, pauses for 2 s, sends the ticks and checks the end state. Idle and still modes send
 * no moves and skip that check.
 */
#include "Load_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <juce_osc/juce_osc.h>

#include "Move_codes.h"
#include "Osc_control.h"
#include "Plugin_peer.h"
#include "Process_times.h"
#include "Raw_osc_sender.h"
#include "orvn_model/SourceStateSynchroniser.h"
#include "orvn_osc/Osc_address_table.h"

namespace program_bench
{
namespace
{
    namespace model = zk::orvane::model;
    using networking::testing::Plugin_peer;
    using orvn::Osc_handler;

    constexpr int source_count = 64;
    constexpr auto tick_period = std::chrono::milliseconds (10);

    // A known mode with neither idle nor osc set runs over the link.
    struct Mode
    {
        bool known = false;
        bool idle = false;
        bool osc = false;
        bool bundle = false;
        bool listened = false;
        // Sources present, none moving.
        bool still = false;
    };

    // Splits a name into flags: "osc-datagram-listened" gives osc and listened without bundle. A
    // name that fits no branch comes back with known false, which run_load turns into exit code 2.
    Mode parse_mode (const std::string& name)
    {
        Mode mode;
        mode.known = true;
        if (name == "idle")
            mode.idle = true;
        else if (name == "link" || name == "link-listened")
            mode.listened = name == "link-listened";
        else if (name == "osc-still")
        {
            mode.osc = true;
            mode.still = true;
        }
        else if (name.rfind ("osc-bundle", 0) == 0 || name.rfind ("osc-datagram", 0) == 0)
        {
            mode.osc = true;
            mode.bundle = name.rfind ("osc-bundle", 0) == 0;
            mode.listened = name.ends_with ("-listened");
            mode.known = name == "osc-bundle" || name == "osc-datagram" || mode.listened;
        }
        else
            mode.known = false;
        return mode;
    }

    // Tests the condition at least once and then about every 100 ms. The limit is checked between
    // tests, so a condition that itself waits, such as a ping of up to 500 ms, can carry the wait
    // past it.
    template <typename Condition> bool wait_for (Condition condition, std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        while (!condition())
        {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return true;
    }

    // Searches the peer's whole record of calls, so one success counts from then on, whatever was
    // refused before it.
    bool has_claimed (const Plugin_peer& peer)
    {
        for (const auto& call : peer.calls())
            if (call.method == "post_set_source_channel_result" &&
                call.result == model::Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED)
                return true;
        return false;
    }

    // Sources 1..64 live in the program, each at the given code (any code when none).
    int sources_not_at (Osc_control& control, int code)
    {
        // Without a reply all 64 sources count as missing, so callers that wait for 0 simply ask
        // again.
        const auto scene = control.scene();
        if (!scene.has_value())
            return source_count;
        int found = 0;
        for (const auto& source : *scene)
            if (source.id >= 1 && source.id <= source_count && (code < 0 || code_of (source.x) == code))
                ++found;
        return source_count - found;
    }

    // Works on its own copy, so the caller's order is kept. With 5 values a share of 0.5 picks
    // index 2, the middle one; a share of 1 would land one past the end and is held to the last
    // value. An empty list gives 0.
    double percentile (std::vector<double> values, double share)
    {
        if (values.empty())
            return 0.0;
        std::sort (values.begin(), values.end());
        return values[std::min (values.size() - 1, std::size_t (share * double (values.size())))];
    }

    // The link's movers: one plug-in per source, each holding its channel, none listening.
    class Link_movers
    {
    public:
        explicit Link_movers (int port)
        {
            for (int channel = 0; channel < source_count; ++channel)
            {
                peers.push_back (std::make_unique<Plugin_peer> ((unsigned short)port));
                // Keeps the movers from being sent scene updates, so that the load is their moves
                // and not 64 extra receivers.
                peers.back()->renderer().set_source_subscribe_to_scene_updates (false);
                last_sent.emplace_back();
                // peers and last_sent are both indexed by channel and have to stay the same
                // length.
                last_sent.back().channel = channel;
            }
        }

        // A claim refused (no device yet) is tried again.
        bool claim_all()
        {
            // Up to 60 rounds with a wait of about a second in each; only peers without a success
            // so far claim again.
            for (int round = 0; round < 60; ++round)
            {
                for (int channel = 0; channel < source_count; ++channel)
                    if (!has_claimed (*peers[std::size_t (channel)]))
                        peers[std::size_t (channel)]->claim (channel);
                if (wait_for (
                        [&]
                        { return std::all_of (peers.begin(), peers.end(), [] (auto& p) { return has_claimed (*p); }); },
                        std::chrono::seconds (1)))
                    return true;
            }
            return false;
        }

        // Sends only what differs from the channel's previous move. The new state is kept
        // afterwards, so that the next diff builds on what the program was last told.
        void move (int channel, double x)
        {
            auto& last = last_sent[std::size_t (channel)];
            auto now = last;
            now.position.x = x;
            int bytes = 0;
            const auto diff = model::SourceStateSynchroniser::computeDiff (last, now, channel, false, bytes);
            peers[std::size_t (channel)]->renderer().apply_source_diff (diff);
            last = now;
        }

    private:
        std::vector<std::unique_ptr<Plugin_peer>> peers;
        std::vector<model::Source> last_sent;
    };

    class Osc_movers
    {
    public:
        Osc_movers (int port, bool bundle_)
            : bundle (bundle_), sender (port), address (orvn::address_of (Osc_handler::source_position))
        {
        }

        // The bundle mode sends the tick's 64 moves in one datagram, as one position
        // message of 64 groups: an OSC bundle reaches none of the program's address handlers.
        void move_all (double x)
        {
            types.clear();
            values.clear();
            for (int channel = 0; channel < source_count; ++channel)
            {
                // One group is a source number and x, y, z. Numbers start at 1, so channel 0 goes
                // out as source 1; the number travels among the doubles and the type string marks
                // it as an integer.
                types += "ifff";
                values.insert (values.end(), {double (channel + 1), x, 0.0, 0.0});
                // Outside bundle mode each group leaves as its own message, 64 per tick, and the
                // lists start empty for the next one. In bundle mode they grow to 256 arguments
                // before the single send.
                if (!bundle)
                {
                    sender.send (address, types, values);
                    types.clear();
                    values.clear();
                }
            }
            if (bundle)
                sender.send (address, types, values);
        }

    private:
        bool bundle;
        Raw_osc_sender sender;
        std::string address;
        std::string types;
        std::vector<double> values;
    };
} // namespace

// Returns 0 when every check passed, 1 when the program or its sources did not get ready, 2 for an
// unknown mode and 3 when a final position was wrong.
int run_load (const std::string& mode_name, double seconds, pid_t program, int port)
{
    const auto mode = parse_mode (mode_name);
    if (!mode.known)
    {
        std::fprintf (stderr, "unknown mode %s\n", mode_name.c_str());
        return 2;
    }

    Osc_control control (port);
    const auto ping = [&]
    {
        return control
            .request (juce::OSCMessage (orvn::address_of (Osc_handler::ping), 1),
                      orvn::reply_of (Osc_handler::ping),
                      std::chrono::milliseconds (500))
            .has_value();
    };
    if (!wait_for (ping, std::chrono::seconds (60)))
    {
        std::fprintf (stderr, "%s: the program does not answer OSC\n", mode_name.c_str());
        return 1;
    }

    std::unique_ptr<Plugin_peer> listener;
    if (mode.listened)
    {
        listener = std::make_unique<Plugin_peer> ((unsigned short)port);
        listener->renderer().set_source_subscribe_to_scene_updates (true);
    }

    std::unique_ptr<Link_movers> link;
    std::unique_ptr<Osc_movers> osc;
    if (mode.osc)
    {
        osc = std::make_unique<Osc_movers> (port, mode.bundle);
        // Proxies claim their channels once the device runs: asked again until they hold them.
        const auto ready = [&]
        {
            control.send (juce::OSCMessage (orvn::address_of (Osc_handler::source_count), source_count));
            // A code of -1 accepts any position, so this only asks whether sources 1 to 64 exist.
            return sources_not_at (control, -1) == 0;
        };
        if (!wait_for (ready, std::chrono::seconds (60)))
        {
            std::fprintf (stderr, "%s: the proxy sources did not claim their channels\n", mode_name.c_str());
            return 1;
        }
    }
    else if (!mode.idle)
    {
        link = std::make_unique<Link_movers> (port);
        if (!link->claim_all())
        {
            std::fprintf (stderr, "%s: the plug-ins could not claim their channels\n", mode_name.c_str());
            return 1;
        }
    }
    std::this_thread::sleep_for (std::chrono::seconds (2));
    // Calls recorded up to here belong to the setup; the evaluation below starts after them.
    const auto calls_before = listener != nullptr ? listener->call_count() : 0;

    // 5 s give 500 ticks. At least one tick is run, so that there is a final code to check.
    const int ticks = std::max (1, int (seconds * 1000.0 / double (tick_period.count())));
    // Holds the send time of each move by tick and channel, looked up later with the tick decoded
    // from a forwarded position.
    Send_times sent (ticks, source_count);
    const auto before = read_process_times (program);
    const auto start = Clock::now();
    auto next = start;
    for (int tick = 0; tick < ticks; ++tick)
    {
        if (!mode.idle && !mode.still)
        {
            const double x = position_of (first_code + tick);
            // One time stamp, taken before the first send, serves the whole tick. The latency of a
            // later channel therefore includes the sends ahead of it.
            const auto now = Clock::now();
            for (int channel = 0; channel < source_count; ++channel)
                sent.at (tick, channel) = now;
            if (osc != nullptr)
                osc->move_all (x);
            else
                for (int channel = 0; channel < source_count; ++channel)
                    link->move (channel, x);
        }
        // Advances from the fixed start, so a tick that overruns is made up by shorter sleeps and
        // the number of moves stays the same.
        next += tick_period;
        std::this_thread::sleep_until (next);
    }
    // Read before the checks below, so that their polling does not count as load.
    const auto after = read_process_times (program);
    const double wall = std::chrono::duration<double> (Clock::now() - start).count();
    const auto shares = core_shares (program, before, after, wall);

    std::printf ("%-22s core_share=%.1f%% message_thread=%.1f%% audio_thread=%.1f%%",
                 mode_name.c_str(),
                 shares.process,
                 shares.message_thread,
                 shares.audio_thread);
    std::printf (" threads=");
    for (std::size_t i = 0; i < shares.by_thread.size(); ++i)
        std::printf ("%s%s:%.2f", i == 0 ? "" : ",", shares.by_thread[i].first.c_str(), shares.by_thread[i].second);

    int wrong_in_program = 0;
    if (!mode.idle && !mode.still)
    {
        const int final_code = first_code + ticks - 1;
        // Gives the last moves up to 3 s to arrive. The outcome is not used here, since the count
        // is taken afresh on the next line.
        wait_for ([&] { return sources_not_at (control, final_code) == 0; }, std::chrono::seconds (3));
        wrong_in_program = sources_not_at (control, final_code);
        // Shows the first live source as a sample; it need not be one of the wrong ones.
        if (wrong_in_program > 0)
            if (const auto scene = control.scene(); scene.has_value() && !scene->empty())
                std::fprintf (stderr,
                              "%s: source %d is at x %.6f (code %d), not at code %d; %zu sources live\n",
                              mode_name.c_str(),
                              scene->front().id,
                              double (scene->front().x),
                              code_of (scene->front().x),
                              final_code,
                              scene->size());
        std::printf (" moves=%d wrong_final_in_program=%d", ticks * source_count, wrong_in_program);
    }

    int wrong_at_plugin = 0;
    if (listener != nullptr)
    {
        // The modes with a listener all move their sources, so a final code exists here too.
        const int final_code = first_code + ticks - 1;
        std::vector<int> last_code (source_count, 0);
        std::vector<double> latency_ms;
        // Goes through all calls since the setup on each try and clears its results first, so no
        // forward is counted twice. True once each channel's latest forward carries the final
        // code.
        const auto collect = [&]
        {
            latency_ms.clear();
            std::fill (last_code.begin(), last_code.end(), 0);
            const auto calls = listener->calls();
            for (std::size_t i = calls_before; i < calls.size(); ++i)
            {
                const auto& call = calls[i];
                if (call.method != "apply_source_diff" || !call.diff.__isset.position)
                    continue;
                // The diff is applied to a fresh source to obtain the position it carries.
                model::Source seen;
                seen.channel = 0; // a held source, as the diff expects
                model::SourceStateSynchroniser::applyDiff (seen, call.diff, 0);
                const int channel = call.diff.source_index;
                const int tick = code_of (seen.position.x) - first_code;
                // Drops positions that do not decode to a tick of this run, and guards the
                // indexing of last_code and sent below.
                if (channel < 0 || channel >= source_count || tick < 0 || tick >= ticks)
                    continue;
                // Later calls overwrite earlier ones, which leaves the code of the channel's
                // latest forward.
                last_code[std::size_t (channel)] = tick + first_code;
                latency_ms.push_back (
                    std::chrono::duration<double, std::milli> (call.received_at - sent.at (tick, channel)).count());
            }
            return std::count (last_code.begin(), last_code.end(), final_code) == source_count;
        };
        wait_for (collect, std::chrono::seconds (3));
        // Recounted from the last try, so after a timeout it tells how many channels fell short.
        wrong_at_plugin = int (source_count - std::count (last_code.begin(), last_code.end(), final_code));
        // The number of forwards is printed but not tested: only the final position of each
        // channel decides the result.
        std::printf (" forwards=%zu wrong_final_at_plugin=%d latency_p50_ms=%.1f latency_p99_ms=%.1f",
                     latency_ms.size(),
                     wrong_at_plugin,
                     percentile (latency_ms, 0.5),
                     percentile (latency_ms, 0.99));
    }
    std::printf ("\n");
    std::fflush (stdout);
    return wrong_in_program == 0 && wrong_at_plugin == 0 ? 0 : 3;
}
} // namespace program_bench
