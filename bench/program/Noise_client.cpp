/*
 * Registers a JACK client that fills its output ports with pseudo-random samples and wires them
 * one-to-one to numbered ports of another client. The ports and the generator state live in one
 * struct that the JACK callback reads, so the ports are registered before activation. Once active,
 * a polling loop looks up the targets and connects them until the full set is linked. A second
 * loop then idles until a signal sets the stop flag.
 */
#include "Noise_client.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

namespace program_bench
{
namespace
{
    std::atomic<bool> stop_requested{false};

    void on_stop_signal (int)
    {
        // The handler only sets an atomic flag; both waiting loops poll it, so a stop takes effect
        // within about 100 ms.
        stop_requested = true;
    }

    struct Noise
    {
        std::vector<jack_port_t*> ports;
        std::uint32_t state = 22222;

        // A small linear congruential generator: no allocation, no lock, in the callback.
        float next()
        {
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly. The result lies in
            // [-0.1, 0.1): a state of 0x80000000 gives 8388608, then 0.5, then 0.
            return float (state >> 8) * (1.0f / 16777216.0f) * 0.2f - 0.1f;
        }
    };

    int process (jack_nframes_t frames, void* argument)
    {
        auto& noise = *static_cast<Noise*> (argument);
        for (auto* port : noise.ports)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = noise.next();
        }
        return 0;
    }
} // namespace

int run_noise_client (int ports, const std::string& target_prefixes)
{
    std::signal (SIGTERM, on_stop_signal);
    std::signal (SIGINT, on_stop_signal);
    jack_status_t status{};
    auto* client = jack_client_open ("noise", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "noise: no JACK server\n");
        return 1;
    }
    Noise noise;
    for (int i = 0; i < ports; ++i)
        noise.ports.push_back (jack_port_register (
            client, ("out_" + std::to_string (i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    jack_set_process_callback (client, process, &noise);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "noise: cannot activate\n");
        jack_client_close (client);
        return 1;
    }

    // The targets appear once the program has opened its device, under whichever of the
    // prefixes (comma-separated) names its client: builds differ in that name.
    std::vector<std::string> prefixes;
    for (std::size_t from = 0; from <= target_prefixes.size();)
    {
        // Without a further comma the end of the text closes the last piece. "A:,B:" gives "A:"
        // with from at 3, then "B:" with from at 6, past the size of 5, which ends the loop. Empty
        // pieces are skipped.
        const auto comma = std::min (target_prefixes.find (',', from), target_prefixes.size());
        if (comma > from)
            prefixes.push_back (target_prefixes.substr (from, comma - from));
        from = comma + 1;
    }
    int linked = 0;
    while (!stop_requested && linked < ports)
    {
        // Each pass counts again from port 1. Links made by an earlier, incomplete pass answer
        // EEXIST below and count as made.
        linked = 0;
        std::string target_prefix;
        for (const auto& prefix : prefixes)
            if (jack_port_by_name (client, (prefix + "1").c_str()) != nullptr)
                target_prefix = prefix;
        for (int i = 0; i < ports && !target_prefix.empty(); ++i)
        {
            const auto target = target_prefix + std::to_string (i + 1);
            if (jack_port_by_name (client, target.c_str()) == nullptr)
                break;
            const int result = jack_connect (client, jack_port_name (noise.ports[std::size_t (i)]), target.c_str());
            if (result != 0 && result != EEXIST)
                break;
            ++linked;
        }
        if (linked < ports)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    if (linked == ports)
    {
        std::printf ("linked\n");
        std::fflush (stdout);
    }
    while (!stop_requested)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    // Closing the client ends the callbacks while the struct they point to is still alive.
    jack_client_close (client);
    return 0;
}
} // namespace program_bench
