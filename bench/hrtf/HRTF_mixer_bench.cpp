// Cost of binaural rendering per block as a share of the block's real-time budget at 48 kHz:
// the whole mixer, and its parts (delay lines, ear panning, convolution) on their own.
// Arguments: sources, virtual speakers (21 or 187), block size.
#include <cmath>
#include <sstream>

#include "Core_share.h"
#include <benchmark/benchmark.h>

#include "DSP/HRTF/Fractional_delay_line.h"
#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/HRTF/Summed_convolution.h"
#include "DSP/HRTF/Virtual_speakers.h"
#include "DSP/HRTF/model/Dataset_check.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "qx_dsp_convolver/Convolver.h"

namespace
{
constexpr double rate = 48000.0;

// Keeps the convolvers' set-up reports out of the benchmark table while it lives.
class Quiet_setup
{
public:
    // Members are initialised in the order of their declaration, so sink exists before its buffer
    // is handed to the streams. rdbuf returns the buffer it replaces, which is kept for the way
    // back.
    Quiet_setup() : out (std::cout.rdbuf (sink.rdbuf())), log (std::clog.rdbuf (sink.rdbuf())) {}
    ~Quiet_setup()
    {
        // Runs before the members are destroyed, so neither stream is left pointing at the buffer
        // of a dead sink.
        std::cout.rdbuf (out);
        std::clog.rdbuf (log);
    }

private:
    std::ostringstream sink;
    std::streambuf* out;
    std::streambuf* log;
};

// The count only chooses between two fixed grids: 21 gives the coarse one, any other number the
// full one.
zk::orvane::model::HRTFSettings settings_for (int speakers)
{
    zk::orvane::model::HRTFSettings settings;
    // The panning and convolution benchmarks load the dataset of this same name themselves, so the
    // parts and the whole mixer work on the same responses.
    settings.dataset = "MIT-KEMAR-NRM";
    // 8 x 3 without negative elevations: 21 speakers; 24 x 10 with them: all 187.
    settings.num_azimuths = speakers == 21 ? 8 : 24;
    settings.num_elevations = speakers == 21 ? 3 : 10;
    settings.use_negative_elevations = speakers != 21;
    return settings;
}

// Sources spread around the listener, at different heights.
std::vector<zk::orvane::model::Source> spread_sources (int count)
{
    std::vector<zk::orvane::model::Source> sources (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        // One turn around the listener, with the height swinging three times between -0.5 and 0.5.
        // With four sources, the first lies at (0, 0, -1) and the second at (1, -0.5, 0). A count
        // of zero never reaches the division.
        const double angle = 2.0 * M_PI * i / count;
        auto& source = sources[static_cast<size_t> (i)];
        // Source i plays input channel i, so the input buffer needs at least as many channels as
        // there are sources.
        source.channel = i;
        source.position.x = std::sin (angle);
        source.position.y = 0.5 * std::sin (3.0 * angle);
        source.position.z = -std::cos (angle);
    }
    return sources;
}

juce::AudioBuffer<float> noise (int channels, int samples)
{
    // The fixed seed gives every run the same samples, from -0.5 up to but not including 0.5.
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

// Call it after the timed loop, when the iteration count is complete. A block of 64 samples lasts
// 1.33 ms, so a mean of 0.133 ms per iteration is reported as 10 %.
void report (benchmark::State& state, int block_size)
{
    orvn::bench::report_core_share (state, block_size / rate);
}

// Times one render call per iteration; loading, construction and the first blocks stay outside the
// timed loop.
void whole_mixer (benchmark::State& state)
{
    const int sources = static_cast<int> (state.range (0));
    const int speakers = static_cast<int> (state.range (1));
    const int block_size = static_cast<int> (state.range (2));
    // Held by pointer so that the streams can be given back as soon as the mixer is built, before
    // anything is reported.
    auto quiet = std::make_unique<Quiet_setup>();
    zk::HRTF_mixer mixer (settings_for (speakers), rate, block_size, sources, *HRTFDatabase::getInstance());
    quiet.reset();
    const auto list = spread_sources (sources);
    const auto in = noise (sources, block_size);
    juce::AudioBuffer<float> out (2, block_size);
    // The warm-up is counted in blocks, not in time: 50 blocks last about 67 ms at 64 samples and
    // a little over a second at 1024.
    for (int i = 0; i < 50; ++i) // past the glide from the origin
        mixer.render (in, out, list, Matrix44f(), 1.0f, Matrix44f());
    for (auto _ : state)
    {
        mixer.render (in, out, list, Matrix44f(), 1.0f, Matrix44f());
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    report (state, block_size);
}

// Times one write and two reads per source, with delays that change within every block. The
// speaker count is not read here.
void delay_lines (benchmark::State& state)
{
    const int sources = static_cast<int> (state.range (0));
    const int block_size = static_cast<int> (state.range (2));
    std::vector<zk::Fractional_delay_line> lines;
    for (int i = 0; i < sources; ++i)
        lines.emplace_back (1.001 * rate, block_size);
    const auto in = noise (1, block_size);
    juce::AudioBuffer<float> out (1, block_size);
    // Each read glides by a quarter of a sample and ends at the delay where the next block starts,
    // so the delay moves on without a step until it starts over.
    double delay = 10.0;
    for (auto _ : state)
    {
        for (auto& line : lines)
        {
            line.write (in.getReadPointer (0), block_size);
            // The second ear reads one sample later than the first. Both use the same output
            // channel, since only the time counts.
            for (int ear = 0; ear < 2; ++ear)
                line.read (out.getWritePointer (0), block_size, delay + ear, delay + ear + 0.25);
        }
        // The delay climbs from 10 to 100.25 and then drops back to 10, a cycle of 362 blocks,
        // which keeps it bounded however many iterations run.
        delay = delay > 100.0 ? 10.0 : delay + 0.25;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    report (state, block_size);
}

// Delays that stay put from block to block, as for sources that do not move.
void constant_delay_lines (benchmark::State& state)
{
    const int sources = static_cast<int> (state.range (0));
    const int block_size = static_cast<int> (state.range (2));
    std::vector<zk::Fractional_delay_line> lines;
    for (int i = 0; i < sources; ++i)
        lines.emplace_back (1.001 * rate, block_size);
    const auto in = noise (1, block_size);
    juce::AudioBuffer<float> out (1, block_size);
    for (auto _ : state)
    {
        for (auto& line : lines)
        {
            line.write (in.getReadPointer (0), block_size);
            // Start and end are equal, but 10.3 and 11.3 still fall between samples, so the
            // fractional part of the delay is not zero.
            for (int ear = 0; ear < 2; ++ear)
                line.read (out.getWritePointer (0), block_size, 10.3 + ear, 10.3 + ear);
        }
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    report (state, block_size);
}

// Times the panning of all sources to the virtual speakers, once for each ear, without delays or
// convolution.
void ear_panning (benchmark::State& state)
{
    const int sources = static_cast<int> (state.range (0));
    const int speakers = static_cast<int> (state.range (1));
    const int block_size = static_cast<int> (state.range (2));
    const auto loaded = HRTFDatabase::getInstance()->loadDataset ("MIT-KEMAR-NRM");
    // Takes whatever usable_hrirs writes, so it does not appear among the results.
    std::ostringstream log;
    const auto layout = zk::make_virtual_speakers (loaded.dataset, usable_hrirs (loaded, log), settings_for (speakers));
    // Speaker k feeds channel k, which matches the buffer below with its one channel per speaker.
    std::vector<unsigned> channels (layout.speakers.size());
    for (size_t k = 0; k < channels.size(); ++k)
        channels[k] = static_cast<unsigned> (k);
    // Each ear has a mixer of its own, but both get the same sources and listener position here,
    // so an iteration is two passes over equal input.
    std::array<zk::VBAP_mixer, 2> ears;
    for (auto& ear : ears)
    {
        ear.set_speakers (layout.speakers, channels, false);
        ear.sample_rate = static_cast<float> (rate);
    }
    const auto list = spread_sources (sources);
    const auto in = noise (sources, block_size);
    juce::AudioBuffer<float> feeds (static_cast<int> (layout.speakers.size()), block_size);
    for (auto _ : state)
    {
        for (auto& ear : ears)
        {
            // Both ears share this buffer, so it is cleared before each pass, and the clearing is
            // part of the measured time.
            feeds.clear();
            ear.processBlock (in, feeds, list, Matrix44f(), Matrix44f(), layout.listener_position, 1.0f, false);
        }
        benchmark::DoNotOptimize (feeds.getReadPointer (0));
    }
    report (state, block_size);
}

// Times one separate convolver per virtual speaker and ear: 42 of them for 21 speakers, 374 for
// 187.
void convolution (benchmark::State& state)
{
    const int speakers = static_cast<int> (state.range (1));
    const int block_size = static_cast<int> (state.range (2));
    const auto loaded = HRTFDatabase::getInstance()->loadDataset ("MIT-KEMAR-NRM");
    std::ostringstream log;
    const auto layout = zk::make_virtual_speakers (loaded.dataset, usable_hrirs (loaded, log), settings_for (speakers));
    auto quiet = std::make_unique<Quiet_setup>();
    std::vector<qx::dsp::Convolver> convolvers;
    // Room for both ears at once, so that no convolver has to be moved while the others are added.
    convolvers.reserve (2 * layout.hrir_index.size());
    for (int ear = 0; ear < 2; ++ear)
        for (const int index : layout.hrir_index)
        {
            const auto& hrir = loaded.dataset.data[static_cast<size_t> (index)];
            juce::AudioBuffer<float> response (1, hrir.sample_count);
            // The responses lie one after another in a shared buffer: the ear picks the channel,
            // sample_start and sample_count the stretch.
            response.copyFrom (0, 0, loaded.samples, ear, hrir.sample_start, hrir.sample_count);
            // The convolver is built for the benchmark's rate, while set_ir is told the rate of
            // the dataset.
            convolvers.emplace_back (rate, static_cast<size_t> (block_size))
                .set_ir (response, loaded.sample_rate, 1, 1.0f);
        }
    quiet.reset();
    auto block = noise (1, block_size);
    // Every virtual speaker busy: the worst case the idle gate can meet.
    for (auto _ : state)
    {
        for (auto& convolver : convolvers)
            convolver.process_block (block, 1);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    report (state, block_size);
}

// Both ears' convolutions as the mixer runs them: spectra summed per ear, one inverse transform each.
void summed_convolution (benchmark::State& state)
{
    const int speakers = static_cast<int> (state.range (1));
    const int block_size = static_cast<int> (state.range (2));
    const auto loaded = HRTFDatabase::getInstance()->loadDataset ("MIT-KEMAR-NRM");
    std::ostringstream log;
    const auto layout = zk::make_virtual_speakers (loaded.dataset, usable_hrirs (loaded, log), settings_for (speakers));
    const int count = static_cast<int> (layout.hrir_index.size());
    std::vector<zk::Summed_convolution> ears;
    for (int ear = 0; ear < 2; ++ear)
    {
        // The reference holds only until the next emplace_back, which may move the elements, so
        // each ear is filled completely before the next is added.
        auto& convolution = ears.emplace_back (count, block_size);
        for (int k = 0; k < count; ++k)
        {
            const auto& hrir = loaded.dataset.data[static_cast<size_t> (layout.hrir_index[static_cast<size_t> (k)])];
            convolution.set_response (k, loaded.samples.getReadPointer (ear, hrir.sample_start), hrir.sample_count);
        }
    }
    // One channel of noise per virtual speaker, and the same feeds for both ears.
    const auto feeds = noise (count, block_size);
    // Marks every channel as carrying signal, so none can be passed over.
    const std::vector<bool> fed (static_cast<size_t> (count), true);
    std::vector<float> out (static_cast<size_t> (block_size));
    // Every virtual speaker busy: the worst case the idle gate can meet.
    for (auto _ : state)
    {
        for (auto& convolution : ears)
            convolution.process (feeds, fed, out.data());
        benchmark::DoNotOptimize (out.data());
    }
    report (state, block_size);
}

// 24 rows: four source counts, two speaker layouts and three block sizes.
void all_arguments (benchmark::internal::Benchmark* benchmark)
{
    for (const int sources : {1, 16, 64, 256})
        for (const int speakers : {21, 187})
            for (const int block_size : {64, 256, 1024})
                benchmark->Args ({sources, speakers, block_size});
}

// For the delay lines, which ignore the speaker count. Its place is still filled, because they
// read the block size from the third argument.
void one_speaker_count (benchmark::internal::Benchmark* benchmark)
{
    for (const int sources : {1, 16, 64, 256})
        for (const int block_size : {64, 256, 1024})
            benchmark->Args ({sources, 21, block_size});
}

// For the convolutions, whose cost does not depend on the sources; the zero only keeps the other
// two arguments in their places.
void no_sources (benchmark::internal::Benchmark* benchmark)
{
    for (const int speakers : {21, 187})
        for (const int block_size : {64, 256, 1024})
            benchmark->Args ({0, speakers, block_size});
}
} // namespace

// The names follow the order of the arguments, and a row then reads like
// whole_mixer/sources:16/speakers:21/block:64.
BENCHMARK (whole_mixer)
    ->Apply (all_arguments)
    ->ArgNames ({"sources", "speakers", "block"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (delay_lines)
    ->Apply (one_speaker_count)
    ->ArgNames ({"sources", "speakers", "block"})
    ->Unit (benchmark::kMicrosecond);
// Takes the same arguments as delay_lines, so the rows can be set side by side to see what moving
// delays cost.
BENCHMARK (constant_delay_lines)
    ->Apply (one_speaker_count)
    ->ArgNames ({"sources", "speakers", "block"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (ear_panning)
    ->Apply (all_arguments)
    ->ArgNames ({"sources", "speakers", "block"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (convolution)
    ->Apply (no_sources)
    ->ArgNames ({"sources", "speakers", "block"})
    ->Unit (benchmark::kMicrosecond);
// Shares its arguments with convolution, so each row has a counterpart with separate convolvers.
BENCHMARK (summed_convolution)
    ->Apply (no_sources)
    ->ArgNames ({"sources", "speakers", "block"})
    ->Unit (benchmark::kMicrosecond);
