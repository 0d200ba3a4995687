// Load of OSC proxy sources on the real plug-in link: 64 or 256 proxies, each moving its source
// at 50 Hz for 10 s, pumped every 20 ms as the scene tab does, while the link is polled
// every 10 ms and the pooled clients run on their shared timer, all on the message thread.
// A subscribed plug-in hears every move. Reports the cost of the 20 ms update pass and of
// the clients' pooled pass, the change-to-forward latency at the plug-in (p50, p99, max)
// and lost changes (must be 0).
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "Bench_pass.h"
#include "Bench_timing.h"
#include "Loopback_link.h"
#include "Message_loop.h"
#include "Network/OSC/Proxy/OSC2ORVNProxySource.h"
#include "Network/OSC/Proxy/Tcp_proxy_link.h"
#include "Source_table_host.h"
#include "orvn_model/SourceStateSynchroniser.h"

namespace
{
namespace model = zk::orvane::model;
using namespace bench;
using networking::testing::Source_table_host;

const int ticks = static_cast<int> (orvn_bench::iterations (500)); // 10 s at 50 Hz

// The position code of a move: every tick gets its own, exactly representable on the wire.
double position_of (int code)
{
    return (code + 32768.0) * 2.0 / 65535.0 - 1.0;
}

int code_of (double position)
{
    return int (std::lround ((position + 1.0) * 65535.0 * 0.5 - 32768.0));
}

void BM_osc_proxies_moving_on_the_link (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    bench::Message_loop loop;
    const int proxy_count = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        auto host = std::make_shared<Source_table_host> (proxy_count + 1);
        Loopback_link link (host);
        auto& server = link.server;
        auto& listener = link.listener;
        const auto port = [&] { return int (server.listening_port()); };

        Quiet_logger logger;
        std::vector<std::unique_ptr<OSC2ORVNProxySource>> proxies;
        for (int channel = 0; channel < proxy_count; ++channel)
        {
            proxies.push_back (std::make_unique<OSC2ORVNProxySource> (logger, "127.0.0.1", port));
            proxies.back()->desired.channel = channel;
        }

        Timer_function poll (10, [&] { server.poll(); });
        Timer_function warm_up (20,
                                [&]
                                {
                                    for (auto& proxy : proxies)
                                        proxy->update();
                                });
        const auto all_claimed = [&]
        { return std::all_of (proxies.begin(), proxies.end(), [] (auto& p) { return p->channel_claimed; }); };
        loop.run_until (all_claimed, std::chrono::seconds (10));
        warm_up.stopTimer();
        if (!all_claimed())
        {
            state.SkipWithError ("the proxies did not all claim their channels");
            return;
        }
        loop.run_for (std::chrono::milliseconds (100));
        const auto calls_before = listener.call_count();
        // The subscriber's picture of the scene: the renderer's table, each claimed slot holding its
        // channel. A forwarded move carries no channel and applies to the slot it names.
        auto scene = host->sources;

        std::map<std::pair<int, int>, Clock::time_point> sent; // (channel, code) -> time of the change
        std::vector<double> update_pass_ms, pooled_pass_ms;
        int tick = 0;
        auto& master = dynamic_cast<Tcp_proxy_link&> (*proxies.front()->link).client_thread->get_master();
        Timer_function mover (20,
                              [&]
                              {
                                  if (tick >= ticks)
                                      return;
                                  const int code = -20000 + tick++;
                                  const auto now = Clock::now();
                                  for (auto& proxy : proxies)
                                  {
                                      proxy->desired.position.x = position_of (code);
                                      sent[{proxy->desired.channel, code}] = now;
                                  }
                                  const auto start = Clock::now();
                                  for (auto& proxy : proxies)
                                      proxy->update();
                                  update_pass_ms.push_back (milliseconds (Clock::now() - start));
                                  const auto pooled = Clock::now();
                                  master.timerCallback();
                                  pooled_pass_ms.push_back (milliseconds (Clock::now() - pooled));
                              });
        loop.run_until ([&] { return tick >= ticks; }, std::chrono::hours (1));
        loop.run_for (std::chrono::milliseconds (500));

        std::vector<double> latency_ms;
        std::size_t arrived = 0;
        const auto calls = listener.calls();
        for (std::size_t i = calls_before; i < calls.size(); ++i)
        {
            const auto index = std::size_t (calls[i].diff.source_index);
            if (calls[i].method != "apply_source_diff" || index >= scene.size())
                continue;
            auto& seen = scene[index];
            model::SourceStateSynchroniser::applyDiff (seen, calls[i].diff, 0);
            const auto found = sent.find ({calls[i].diff.source_index, code_of (seen.position.x)});
            if (found == sent.end())
                continue;
            latency_ms.push_back (milliseconds (calls[i].received_at - found->second));
            sent.erase (found);
            ++arrived;
        }
        state.counters["update_pass_p50_ms"] = percentile (update_pass_ms, 0.5);
        state.counters["update_pass_p99_ms"] = percentile (update_pass_ms, 0.99);
        state.counters["update_pass_max_ms"] = percentile (update_pass_ms, 1.0);
        state.counters["pooled_pass_p50_ms"] = percentile (pooled_pass_ms, 0.5);
        state.counters["pooled_pass_p99_ms"] = percentile (pooled_pass_ms, 0.99);
        state.counters["pooled_pass_max_ms"] = percentile (pooled_pass_ms, 1.0);
        state.counters["latency_p50_ms"] = percentile (latency_ms, 0.5);
        state.counters["latency_p99_ms"] = percentile (latency_ms, 0.99);
        state.counters["latency_max_ms"] = percentile (latency_ms, 1.0);
        state.counters["changes"] = double (arrived + sent.size());
        state.counters["lost_changes"] = double (sent.size());
        proxies.clear();
        loop.run_for (std::chrono::milliseconds (100));
    }
}
BENCHMARK (BM_osc_proxies_moving_on_the_link)
    ->ArgName ("proxies")
    ->Arg (64)
    ->Arg (256)
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();
} // namespace
