// A JACK client that renders one of the measured rendering workloads in its process callback, for
// measuring what rendering costs inside a real audio host rather than in a loop.
// Usage: jack_render_client <workload> <seconds>
//   workloads: copy-256x64 (the port-copy baseline of vbap), vbap (256 moving sources onto
//   the 64-speaker dome), copy-64x2 (the baseline of binaural), binaural-16, binaural-64
//   (21 virtual speakers). Prints the process's CPU time over the measured seconds as a
//   share of one core, then the share spent inside the process callback alone (the rest
//   is the host's: waking the client, passing the cycle on). The server is the one
//   JACK_DEFAULT_SERVER names. Fails when no block of the workload was rendered; in the
//   one pass (ORVN_BENCH_ONE_PASS) its warm-up is short.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>
#include <sys/resource.h>
#include <time.h>

#include "Bench_pass.h"
#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "geometry/Standard_layouts.h"
#include "renderer/Mixer_test_support.h"
#include "renderer/Source_paths.h"

namespace
{
using namespace mixer_test;

double cpu_seconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

std::int64_t thread_cpu_nanoseconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t> (now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Workload
{
    std::string name;
    int inputs = 0;
    int outputs = 0;
    bool copy_only = false;
    int binaural_sources = 0; // 0: loudspeakers
};

struct Client
{
    Workload workload;
    jack_client_t* jack = nullptr;
    std::vector<jack_port_t*> in_ports, out_ports;
    int block = 0;
    double rate = 48000.0;

    // White noise, a few blocks of it, read a block at a time in turn. A block holds its
    // channels one after another, as the processor's input buffer does in the program. A
    // view of each block is made before the client runs: a view of more than 32 channels
    // made in the callback would allocate its table of channels.
    static constexpr int noise_blocks = 8;
    std::vector<std::vector<float>> noise;
    std::vector<std::vector<float*>> noise_channels;
    std::vector<juce::AudioBuffer<float>> noise_views;
    int noise_block = 0;
    // The mix, in one block of memory as the renderer's own buffers are, copied to the
    // output ports at the end of the block.
    juce::AudioBuffer<float> mix;

    std::unique_ptr<zk::VBAP_mixer> vbap;
    std::unique_ptr<zk::HRTF_mixer> hrtf;
    Vec3f listener{};
    std::vector<Source> sources;
    std::vector<std::vector<Vec3f>> frames;
    std::size_t frame = 0;

    // Every output port's buffer fetched once a block, as a host does.
    std::vector<float*> out_pointers;

    void copy_ports (jack_nframes_t frames_now)
    {
        for (int o = 0; o < workload.outputs; ++o)
        {
            out_pointers[static_cast<std::size_t> (o)] = output (o, frames_now);
            std::memset (out_pointers[static_cast<std::size_t> (o)], 0, sizeof (float) * frames_now);
        }
        for (int i = 0; i < workload.inputs; ++i)
        {
            const auto* from =
                static_cast<const float*> (jack_port_get_buffer (in_ports[static_cast<std::size_t> (i)], frames_now));
            float* to = out_pointers[static_cast<std::size_t> (i % workload.outputs)];
            for (jack_nframes_t s = 0; s < frames_now; ++s)
                to[s] += from[s];
        }
    }

    float* output (int channel, jack_nframes_t frames_now) const
    {
        return static_cast<float*> (jack_port_get_buffer (out_ports[static_cast<std::size_t> (channel)], frames_now));
    }

    void move_sources()
    {
        for (std::size_t i = 0; i < sources.size(); ++i)
        {
            sources[i].position.x = frames[frame][i].x;
            sources[i].position.y = frames[frame][i].y;
            sources[i].position.z = frames[frame][i].z;
        }
        frame = (frame + 1) % frames.size();
    }

    // CPU time of the audio thread inside the callback, summed, and the blocks of the workload
    // rendered; read by the main thread.
    std::atomic<std::int64_t> callback_nanoseconds{0};
    std::atomic<std::int64_t> blocks_rendered{0};

    int process (jack_nframes_t frames_now)
    {
        const auto start = thread_cpu_nanoseconds();
        if (render (frames_now))
            blocks_rendered.fetch_add (1, std::memory_order_relaxed);
        callback_nanoseconds.fetch_add (thread_cpu_nanoseconds() - start, std::memory_order_relaxed);
        return 0;
    }

    // False for a block of another size than the mixers were made for: silence then.
    bool render (jack_nframes_t frames_now)
    {
        // As the renderer's processBlock does: denormals flushed to zero on the audio thread.
        const juce::ScopedNoDenormals no_denormals;
        if (workload.copy_only)
        {
            copy_ports (frames_now);
            return true;
        }
        if (static_cast<int> (frames_now) != block)
        {
            for (int o = 0; o < workload.outputs; ++o)
                std::memset (output (o, frames_now), 0, sizeof (float) * frames_now);
            return false;
        }
        const auto& in = noise_views[static_cast<std::size_t> (noise_block)];
        noise_block = (noise_block + 1) % noise_blocks;
        mix.clear();
        move_sources();
        if (vbap)
            vbap->processBlock (in, mix, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
        else
            hrtf->render (in, mix, sources, Matrix44f{}, 1.0f, Matrix44f{});
        for (int o = 0; o < workload.outputs; ++o)
            std::memcpy (output (o, frames_now), mix.getReadPointer (o), sizeof (float) * frames_now);
        return true;
    }
};

int process_callback (jack_nframes_t frames, void* client)
{
    return static_cast<Client*> (client)->process (frames);
}

const std::vector<Workload>& all_workloads()
{
    static const std::vector<Workload> all{{"copy-256x64", 256, 64, true, 0},
                                           {"vbap", 256, 64, false, 0},
                                           {"copy-64x2", 64, 2, true, 0},
                                           {"binaural-16", 16, 2, false, 16},
                                           {"binaural-64", 64, 2, false, 64}};
    return all;
}

bool find_workload (const std::string& name, Workload& workload)
{
    for (const auto& each : all_workloads())
        if (each.name == name)
        {
            workload = each;
            return true;
        }
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    Client client;
    if (argc < 3 || !find_workload (argv[1], client.workload))
    {
        std::fprintf (stderr, "usage: %s copy-256x64|vbap|copy-64x2|binaural-16|binaural-64 <seconds>\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof (argv[2]);
    const auto& workload = client.workload;
    orvn_bench::say_if_figures_mean_nothing();

    jack_status_t status{};
    client.jack = jack_client_open (("orvn-" + workload.name).c_str(), JackNoStartServer, &status);
    if (client.jack == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }
    client.block = static_cast<int> (jack_get_buffer_size (client.jack));
    client.rate = jack_get_sample_rate (client.jack);
    for (int i = 0; i < workload.inputs; ++i)
        client.in_ports.push_back (jack_port_register (
            client.jack, ("in_" + std::to_string (i)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    for (int o = 0; o < workload.outputs; ++o)
        client.out_ports.push_back (jack_port_register (
            client.jack, ("out_" + std::to_string (o)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    client.mix.setSize (workload.outputs, client.block);
    client.out_pointers.resize (static_cast<std::size_t> (workload.outputs));

    juce::Random random (1);
    for (int b = 0; b < Client::noise_blocks; ++b)
    {
        auto& block = client.noise.emplace_back (static_cast<std::size_t> (workload.inputs * client.block));
        for (auto& sample : block)
            sample = random.nextFloat() * 0.5f - 0.25f;
        auto& channels = client.noise_channels.emplace_back();
        for (int i = 0; i < workload.inputs; ++i)
            channels.push_back (block.data() + static_cast<std::ptrdiff_t> (i) * client.block);
        client.noise_views.emplace_back (channels.data(), workload.inputs, client.block);
    }
    for (int i = 0; i < workload.inputs; ++i)
        client.sources.push_back (source_on (i, {}));

    if (!workload.copy_only && workload.binaural_sources == 0)
    {
        const auto speakers = standard_layouts::dome_64();
        client.vbap = std::make_unique<zk::VBAP_mixer>();
        client.vbap->sample_rate = static_cast<float> (client.rate);
        client.vbap->set_speakers (speakers, straight_map (static_cast<int> (speakers.size())), true);
        client.listener = client.vbap->processed_speakers.center;
        client.frames = turning_positions (workload.inputs, true);
    }
    else if (!workload.copy_only)
    {
        zk::orvane::model::HRTFSettings settings;
        settings.dataset = "MIT-KEMAR-NRM";
        settings.num_azimuths = 8;
        settings.num_elevations = 3;
        settings.use_negative_elevations = false;
        client.hrtf = std::make_unique<zk::HRTF_mixer> (
            settings, client.rate, client.block, workload.inputs, *HRTFDatabase::getInstance());
        // Sources around the listener at different heights, as the binaural benchmark has them.
        client.frames.emplace_back();
        for (int i = 0; i < workload.inputs; ++i)
        {
            const float angle = 6.2831853f * static_cast<float> (i) / static_cast<float> (workload.inputs);
            client.frames[0].emplace_back (std::sin (angle), 0.5f * std::sin (3.0f * angle), -std::cos (angle));
        }
    }
    else
        client.frames.emplace_back (static_cast<std::size_t> (workload.inputs));

    jack_set_process_callback (client.jack, process_callback, &client);
    if (jack_activate (client.jack) != 0)
    {
        std::fprintf (stderr, "cannot activate the client\n");
        return 1;
    }
    // Past the glides and the first allocations of the host.
    std::this_thread::sleep_for (orvn_bench::run_length (std::chrono::milliseconds (2000)));
    const double cpu_before = cpu_seconds();
    const auto callback_before = client.callback_nanoseconds.load();
    const auto blocks_before = client.blocks_rendered.load();
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const double cpu = cpu_seconds() - cpu_before;
    const double callback = 1e-9 * static_cast<double> (client.callback_nanoseconds.load() - callback_before);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall_before).count();
    const auto blocks = client.blocks_rendered.load() - blocks_before;
    jack_deactivate (client.jack);
    jack_client_close (client.jack);
    client.hrtf.reset();
    // The set's database and the format manager that decoded it, before their holders go.
    juce::DeletedAtShutdown::deleteAll();
    if (blocks == 0)
    {
        std::fprintf (stderr, "%s: no block rendered in %.1f s\n", workload.name.c_str(), wall);
        return 1;
    }
    std::printf ("%s %.2f %.2f\n", workload.name.c_str(), 100.0 * cpu / wall, 100.0 * callback / wall);
    return 0;
}
