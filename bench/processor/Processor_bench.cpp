/*
 * Times whole processBlock calls with 256 moving sources and a dome of 64 speakers and two
 * subwoofers. whole_block builds the processor on a temporary settings folder, loads the dome into
 * it as serialised state, then in each iteration moves the sources, refills the buffer with the
 * same noise and processes it. The move and the refill lie inside the timed loop, so the result
 * includes their cost.
 */
#include <cmath>
#include <memory>

#include "Core_share.h"
#include <benchmark/benchmark.h>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "orvn_model/Model_serialisation.h"
#include "zk_utils/AppProperties.h"

namespace
{
namespace model = zk::orvane::model;

constexpr double sample_rate = 48000.0;
constexpr int block_size = 256;
constexpr int num_inputs = 256;

// Angles are in radians. Azimuth 0 points along +z and grows towards +x, elevation lifts towards
// +y, and the result lies at distance radius from the origin.
model::Speaker speaker_at (const std::string& name, int channel, double azimuth, double elevation, double radius)
{
    model::Speaker s;
    s.__set_name (name);
    model::Position p;
    p.__set_x (radius * std::cos (elevation) * std::sin (azimuth));
    p.__set_y (radius * std::sin (elevation));
    p.__set_z (radius * std::cos (elevation) * std::cos (azimuth));
    s.__set_position (p);
    s.__set_gain (1.0);
    s.__set_output_channel (channel);
    return s;
}

// Four rings of sixteen speakers, two subwoofers, an 80 Hz crossover.
model::Speaker_setup dome()
{
    model::Speaker_setup setup;
    setup.render_method = model::Render_method::BCAP;
    // Group 0 takes the dome and group 1 the subwoofers; the third stays empty.
    setup.groups.resize (3);
    int channel = 0;
    // The channel runs on across the rings from 0 to 63, which leaves 64 and 65 for the
    // subwoofers. Each ring is turned half a step, 11.25 degrees, from the one below and raised by
    // 22.5 degrees, up to 67.5.
    for (int ring = 0; ring < 4; ++ring)
        for (int k = 0; k < 16; ++k, ++channel)
            setup.groups[0].speakers.push_back (speaker_at (std::string ("S").append (std::to_string (channel)),
                                                            channel,
                                                            2.0 * M_PI * (k + 0.5 * ring) / 16.0,
                                                            ring * M_PI / 8.0,
                                                            5.0));
    setup.groups[1].speakers.push_back (speaker_at ("Sub L", channel++, -0.5, 0.0, 3.0));
    setup.groups[1].speakers.push_back (speaker_at ("Sub R", channel++, 0.5, 0.0, 3.0));
    setup.groups[0].highcut_frequency = 80.0;
    setup.groups[1].lowcut_frequency = 80.0;
    return setup;
}

void whole_block (benchmark::State& state)
{
    // Declared first and so destroyed last: JUCE stays initialised while everything below is torn
    // down.
    const juce::ScopedJuceInitialiser_GUI juce_runtime;
    // TemporaryFile only supplies an unused path; the folder made there serves as both settings
    // roots.
    juce::TemporaryFile settings_root;
    settings_root.getFile().createDirectory();
    zk::AppProperties::user_root = settings_root.getFile();
    zk::AppProperties::system_root = settings_root.getFile();

    Processor_environment environment;
    environment.osc = {"127.0.0.1", 0};
    auto processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
    const auto setup = dome();
    // Has to match the 64 + 2 output channels that dome() assigns.
    const int num_outputs = 66;
    processor->setPlayConfigDetails (num_inputs, num_outputs, sample_rate, block_size);
    processor->prepareToPlay (sample_rate, block_size);
    const auto bytes = model::to_string (setup);
    processor->setStateInformation (bytes.data(), static_cast<int> (bytes.size()));

    // The buffer carries inputs in and outputs out, so it needs the larger of the two counts, here
    // 256.
    juce::AudioBuffer<float> buffer (num_outputs > num_inputs ? num_outputs : num_inputs, block_size);
    juce::AudioBuffer<float> noise (num_inputs, block_size);
    juce::Random random (1);
    for (int c = 0; c < num_inputs; ++c)
        for (int i = 0; i < block_size; ++i)
            noise.setSample (c, i, random.nextFloat() * 0.1f - 0.05f);
    juce::MidiBuffer midi;
    double t = 0.0;
    // Each source circles at radius 0.8 in x and z, 0.1 rad ahead of the previous one, while y
    // swings between 0.1 and 0.9.
    const auto move_sources = [&]
    {
        processor->with_sources (
            [&] (std::vector<model::Source>& sources)
            {
                for (int i = 0; i < num_inputs; ++i)
                {
                    // The sources are indexed and not added, so the list must already hold 256
                    // entries.
                    auto& s = sources[static_cast<std::size_t> (i)];
                    s.channel = i;
                    const double a = t + i * 0.1;
                    s.position.__set_x (0.8 * std::sin (a));
                    s.position.__set_y (0.5 + 0.4 * std::sin (0.3 * a));
                    s.position.__set_z (0.8 * std::cos (a));
                    s.presence_attenuation = 0.5;
                    s.volume_attenuation = 0.5;
                    s.lfe = 0.25;
                }
                return 0;
            });
        t += 0.01;
    };

    for (auto _ : state)
    {
        // The sources move every block, as the message thread would move them.
        move_sources();
        // Processing overwrites the buffer in place, so the inputs are copied in again for each
        // block.
        for (int c = 0; c < num_inputs; ++c)
            buffer.copyFrom (c, 0, noise, c, 0, block_size);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    orvn::bench::report_core_share (state, static_cast<double> (block_size) / sample_rate);
    // The folder is removed last, after the settings instance whose roots point to it.
    processor->server.reset();
    processor.reset();
    zk::AppProperties::deleteInstance();
    settings_root.getFile().deleteRecursively();
}
BENCHMARK (whole_block)->Unit (benchmark::kMicrosecond);
} // namespace
