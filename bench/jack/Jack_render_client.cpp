// A JACK client that renders one of the workloads in its process callback, for
// measuring what rendering costs inside a real audio host rather than in a loop.
// Usage: jack_render_client <workload> <seconds>
//   workloads: copy-256x64 (the port-copy baseline of vbap), vbap (256 moving sources onto
//   the 64-speaker dome), copy-64x2 (the baseline of binaural), binaural-16, binaural-64
//   (21 virtual speakers). Prints the process's CPU time over the measured seconds as a
//   share of one core. The server is the one JACK_DEFAULT_SERVER names.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>
#include <sys/resource.h>

#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "geometry/Standard_layouts.h"
#include "renderer/Mixer_test_support.h"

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

    // White noise, a few blocks of it per channel, read at a moving offset.
    std::vector<std::vector<float>> noise;
    int noise_blocks = 8;
    int noise_block = 0;
    std::vector<float*> in_pointers, out_pointers;

    std::unique_ptr<zk::VBAP_mixer> vbap;
    std::unique_ptr<zk::HRTF_mixer> hrtf;
    Vec3f listener{};
    std::vector<Source> sources;
    std::vector<std::vector<Vec3f>> frames;
    std::size_t frame = 0;

    int process (jack_nframes_t frames_now)
    {
        const auto count = static_cast<int> (frames_now);
        for (int o = 0; o < workload.outputs; ++o)
            out_pointers[static_cast<std::size_t> (o)] =
                static_cast<float*> (jack_port_get_buffer (out_ports[static_cast<std::size_t> (o)], frames_now));
        if (workload.copy_only)
        {
            for (int o = 0; o < workload.outputs; ++o)
                std::memset (out_pointers[static_cast<std::size_t> (o)], 0, sizeof (float) * frames_now);
            for (int i = 0; i < workload.inputs; ++i)
            {
                const auto* from = static_cast<const float*> (
                    jack_port_get_buffer (in_ports[static_cast<std::size_t> (i)], frames_now));
                float* to = out_pointers[static_cast<std::size_t> (i % workload.outputs)];
                for (int s = 0; s < count; ++s)
                    to[s] += from[s];
            }
            return 0;
        }
        if (count != block)
            return 0;
        for (int i = 0; i < workload.inputs; ++i)
            in_pointers[static_cast<std::size_t> (i)] =
                noise[static_cast<std::size_t> (i)].data() + noise_block * block;
        noise_block = (noise_block + 1) % noise_blocks;
        const juce::AudioBuffer<float> in (in_pointers.data(), workload.inputs, count);
        juce::AudioBuffer<float> out (out_pointers.data(), workload.outputs, count);
        out.clear();
        for (std::size_t i = 0; i < sources.size(); ++i)
        {
            sources[i].position.x = frames[frame][i].x;
            sources[i].position.y = frames[frame][i].y;
            sources[i].position.z = frames[frame][i].z;
        }
        frame = (frame + 1) % frames.size();
        if (vbap)
            vbap->processBlock (in, out, sources, Matrix44f{}, Matrix44f{}, listener, 1.0f, false);
        else
            hrtf->render (in, out, sources, Matrix44f{}, 1.0f, Matrix44f{});
        return 0;
    }
};

int process_callback (jack_nframes_t frames, void* client)
{
    return static_cast<Client*> (client)->process (frames);
}

// Sources spread over the sphere; the loudspeaker workload turns them by one degree a block.
std::vector<std::vector<Vec3f>> position_frames (int count, bool moving)
{
    constexpr int frames_per_turn = 360;
    constexpr float turn_per_frame = 6.2831853f / static_cast<float> (frames_per_turn);
    std::vector<std::vector<Vec3f>> frames;
    for (int f = 0; f < (moving ? frames_per_turn : 1); ++f)
    {
        std::vector<Vec3f> positions;
        for (int i = 0; i < count; ++i)
        {
            const float azimuth = turn_per_frame * static_cast<float> (f) + 2.39996f * static_cast<float> (i);
            const float elevation = std::asin (std::fmod (0.618034f * static_cast<float> (i), 1.0f)) * 0.9f;
            positions.emplace_back (std::sin (azimuth) * std::cos (elevation),
                                    std::sin (elevation),
                                    -std::cos (azimuth) * std::cos (elevation));
        }
        frames.push_back (std::move (positions));
    }
    return frames;
}

bool find_workload (const std::string& name, Workload& workload)
{
    const std::vector<Workload> all{{"copy-256x64", 256, 64, true, 0},
                                    {"vbap", 256, 64, false, 0},
                                    {"copy-64x2", 64, 2, true, 0},
                                    {"binaural-16", 16, 2, false, 16},
                                    {"binaural-64", 64, 2, false, 64}};
    for (const auto& each : all)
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
    client.in_pointers.resize (static_cast<std::size_t> (workload.inputs));
    client.out_pointers.resize (static_cast<std::size_t> (workload.outputs));

    juce::Random random (1);
    for (int i = 0; i < workload.inputs; ++i)
    {
        auto& channel = client.noise.emplace_back (static_cast<std::size_t> (client.noise_blocks * client.block));
        for (auto& sample : channel)
            sample = random.nextFloat() * 0.5f - 0.25f;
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
        client.frames = position_frames (workload.inputs, true);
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
    std::this_thread::sleep_for (std::chrono::seconds (2));
    const double cpu_before = cpu_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const double cpu = cpu_seconds() - cpu_before;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall_before).count();
    jack_deactivate (client.jack);
    jack_client_close (client.jack);
    client.hrtf.reset();
    HRTFDatabase::deleteInstance();
    std::printf ("%s %.2f\n", workload.name.c_str(), 100.0 * cpu / wall);
    return 0;
}
