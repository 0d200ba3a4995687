// Hostile address patterns at the renderer's OSC server: each row sends one pattern and
// then a ping, and times the round trip until the pong is back, so it measures what the
// pattern costs the message thread (none matches an address, so no reply draws on the
// sender's budget). The match rows compare the pattern matcher with JUCE's recursive one
// on a pattern of stars that matches nothing.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <juce_osc/juce_osc.h>

#include "Bench_pass.h"
#include "Bench_timing.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "Message_loop.h"
#include "Osc_datagram.h"
#include "orvn_osc/Osc_pattern.h"
#include "zk_utils/AppProperties.h"

namespace
{
using bench::osc_datagram;

std::string stars (int count)
{
    return std::string (static_cast<std::size_t> (count), '*');
}

const std::vector<std::string>& hostile_patterns()
{
    static const std::vector<std::string> patterns = {
        "/orvn/ping",
        "/orvn/source/volume_a" + stars (64) + "Bttenuation",
        "/orvn/player/" + stars (64) + "x",
        "/*/" + stars (200) + "/" + stars (200) + "z",
        "/orvn/{" + std::string (400, 'a') + ",b}" + stars (100) + "c",
        "/orvn/" + std::string (500, '[') + "a]" + std::string (400, '?'),
        "/orvn/" + std::string (1000, '*') + "q",
    };
    return patterns;
}

void BM_osc_server_hostile_pattern (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    bench::Message_loop loop;
    juce::TemporaryFile settings_root;
    settings_root.getFile().createDirectory();
    zk::AppProperties::user_root = settings_root.getFile();
    zk::AppProperties::system_root = settings_root.getFile();
    {
        Processor_environment environment;
        environment.osc = {"127.0.0.1", 0};
        auto processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
        const auto port = processor->osc_server.listening_port();

        const auto& pattern = hostile_patterns()[static_cast<std::size_t> (state.range (0))];
        const auto datagram = osc_datagram (juce::OSCMessage (juce::OSCAddressPattern (pattern), 0.5f));
        const auto ping = osc_datagram (juce::OSCMessage ("/orvn/ping", (juce::int32)7));
        juce::DatagramSocket socket;
        socket.bindToPort (0, "127.0.0.1");
        std::vector<char> buffer (65536);
        for (auto _ : state)
        {
            socket.write ("127.0.0.1", port, datagram.data(), static_cast<int> (datagram.size()));
            socket.write ("127.0.0.1", port, ping.data(), static_cast<int> (ping.size()));
            // The server answers while it dispatches the ping, so the reply is there when that returns.
            bool answered = false;
            loop.run_until (
                [&]
                {
                    while (socket.waitUntilReady (true, 0) == 1)
                        answered = socket.read (buffer.data(), static_cast<int> (buffer.size()), false) > 0;
                    return answered;
                },
                std::chrono::seconds (10));
        }
        state.SetLabel (std::to_string (pattern.size()) + " bytes: " + pattern.substr (0, 32));
        processor.reset();
    }
    zk::AppProperties::deleteInstance();
}

void BM_pattern_match_of_stars (benchmark::State& state)
{
    const auto pattern = "/orvn/source/volume_a" + stars (static_cast<int> (state.range (1))) + "Bttenuation";
    const std::string address = "/orvn/source/volume_attenuation";
    bool matched = false;
    if (state.range (0) == 0)
    {
        const Osc_pattern compiled (pattern);
        for (auto _ : state)
            benchmark::DoNotOptimize (matched = compiled.matches (address));
        state.SetLabel ("ours");
    }
    else
    {
        const juce::OSCAddressPattern compiled (pattern);
        const juce::OSCAddress target (address);
        for (auto _ : state)
            benchmark::DoNotOptimize (matched = compiled.matches (target));
        state.SetLabel ("JUCE");
    }
}
} // namespace

BENCHMARK (BM_osc_server_hostile_pattern)
    ->DenseRange (0, 6)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime (orvn_bench::min_time (0.2));
BENCHMARK (BM_pattern_match_of_stars)->ArgsProduct ({{0, 1}, {4, 8, 12, 16}})->Unit (benchmark::kMicrosecond);
