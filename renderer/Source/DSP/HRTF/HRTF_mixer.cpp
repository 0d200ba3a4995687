/*
 * Renders sources for two ears by panning them onto virtual speakers and convolving each speaker's
 * feed with an HRIR per ear. The constructor loads the dataset, works out the longest delay and
 * sizes the buffers. render() passes a whole block straight on or goes through the framer, and
 * both ways end in render_block(). There the input enters one delay line per channel, and each ear
 * in turn reads it at its own delays, pans, convolves and filters, while the lows bypass panner
 * and convolver. Both ears share the working buffers, so one must be finished before the next
 * begins.
 */
#include "HRTF_mixer.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "DSP/HRTF/Virtual_speakers.h"
#include "DSP/HRTF/model/Dataset_check.h"
#include "DSP/Renderer/Panning_law.h"
#include "orvn_math/Position.h"
#include "qx_dsp_convolver/Ir_gain.h"
#include "qx_dsp_convolver/Ir_resampling.h"

namespace zk
{
namespace
{
    constexpr float speed_of_sound = 340.29f;   // m/s
    constexpr double longest_propagation = 1.0; // s: sources farther away than this are held there
    constexpr double least_delay = 0.5;         // samples

    Vec3f as_point (const Matrix44f& transform, const orvane::model::Position& position)
    {
        const glm::vec4 p = transform.columns * glm::vec4 (math::to_vec3f (position), 1.0f);
        return Vec3f (p);
    }

    double root_sum_of_squares (const float* samples, int count)
    {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += static_cast<double> (samples[i]) * samples[i];
        return std::sqrt (sum);
    }
} // namespace

// Rounds up to a power of two of at least 32: 10 gives 32, 480 gives 512 and 512 stays 512.
int HRTF_mixer::convolution_size (int block_size)
{
    // Small blocks make the convolver's work items empty; 32 keeps it well clear of that.
    return static_cast<int> (juce::nextPowerOfTwo (std::max (block_size, 32)));
}

// The initialisers read members rather than parameters, so input_channels and block_size have to
// be declared ahead of panned_channels and framer. The rate check is written as a negated
// comparison because that also rejects NaN; it throws before the dataset is loaded, and the host's
// build() catches it.
HRTF_mixer::HRTF_mixer (const orvane::model::HRTFSettings& settings_,
                        double sample_rate_,
                        int host_block_size_,
                        int input_channels_,
                        const HRTFDatabase& database)
    : settings (settings_), sample_rate (sample_rate_), host_block_size (std::max (host_block_size_, 1)),
      block_size (convolution_size (host_block_size_)), input_channels (std::max (input_channels_, 1)),
      panned_channels (std::max (input_channels, source_slots)), framer (input_channels, block_size)
{
    // The crossover at 250 Hz needs it below half the sample rate.
    if (!(sample_rate >= 2.0 * crossover_frequency) || !std::isfinite (sample_rate))
        throw std::invalid_argument ("binaural rendering needs a sample rate of at least 500 Hz");

    const HRTFDatabase::LoadedDataset loaded = database.loadDataset (settings.dataset);
    const std::vector<bool> usable = usable_hrirs (loaded, std::clog);
    const Virtual_speakers layout = make_virtual_speakers (loaded.dataset, usable, settings);
    speakers = layout.speakers;
    listener_position = layout.listener_position;

    double largest_interaural_delay = 0.0;
    for (std::size_t i = 0; i < loaded.dataset.data.size(); ++i)
        if (usable[i])
            largest_interaural_delay = std::max (
                {largest_interaural_delay, loaded.dataset.data[i].delay_left, loaded.dataset.data[i].delay_right});
    // HRIR delays are in seconds. With a largest delay of 0.001 s at 48000 Hz this is 1.001 *
    // 48000 + 0.5 = 48048.5 samples, the room each delay line gets and the limit delay_sources()
    // clamps to.
    max_delay = (longest_propagation + largest_interaural_delay) * sample_rate + least_delay;

    delay_lines.reserve (static_cast<std::size_t> (input_channels));
    for (int channel = 0; channel < input_channels; ++channel)
        delay_lines.emplace_back (max_delay, block_size);
    low_band_gains.assign (static_cast<std::size_t> (input_channels), 0.0f);
    low_band_targets.assign (static_cast<std::size_t> (input_channels), 0.0f);

    for (int ear = 0; ear < 2; ++ear)
        prepare_ear (ears[static_cast<std::size_t> (ear)], layout.hrir_index, loaded.dataset, ear);
    load_responses (loaded, usable, layout.hrir_index);

    const int speaker_count = static_cast<int> (speakers.size());
    delayed.setSize (panned_channels, block_size);
    speaker_buffer.setSize (speaker_count, block_size);
    low.setSize (1, block_size);
    convolved.setSize (1, block_size);
    speaker_fed.assign (static_cast<std::size_t> (speaker_count), false);
    // setSize() leaves the samples undefined, and delay_sources() fills just the rows of live
    // sources, while the panner is handed the whole buffer.
    delayed.clear();
}

// Gives one ear its own panner, delays and filters. Speaker k is panned to channel k, so the same
// k picks the row in speaker_buffer, the entry in ear.delays and the response in the convolver.
// speakers must be filled beforehand.
void HRTF_mixer::prepare_ear (Ear& ear,
                              const std::vector<int>& hrir_index,
                              const orvane::model::hrtf::Dataset& dataset,
                              int ear_index)
{
    std::vector<unsigned> channels (speakers.size());
    for (std::size_t k = 0; k < channels.size(); ++k)
        channels[k] = static_cast<unsigned> (k);
    ear.mixer.set_speakers (speakers, channels, false);
    ear.mixer.sample_rate = static_cast<float> (sample_rate);
    ear.mixer.attenuation_factor = 0.0;
    // Every state and count the audio thread will touch exists before it renders.
    ear.mixer.create_states (panned_channels);
    ear.mixer.channel_idle_blocks.assign (speakers.size(), VBAP_mixer::never_addressed);

    ear.delays.clear();
    for (int index : hrir_index)
    {
        const auto& hrir = dataset.data[static_cast<std::size_t> (index)];
        ear.delays.push_back (static_cast<float> (ear_index == 0 ? hrir.delay_left : hrir.delay_right));
    }
    // Counted in samples, unlike the speaker delays in seconds. As the first block starts from 0,
    // a source with a target of 480 samples in a block of 512 is first read at 1 - 480 / 512 =
    // 0.0625 of normal speed.
    ear.source_delays.assign (static_cast<std::size_t> (input_channels), 0.0);

    ear.low_pass.set (juce::IIRCoefficients::makeLowPass (sample_rate, crossover_frequency));
    ear.high_pass.set (juce::IIRCoefficients::makeHighPass (sample_rate, crossover_frequency));
}

// Works in two passes: the first measures the mean energy of all usable HRIRs, including any that
// no speaker uses, and the second scales and loads one response per speaker and ear. An empty or
// non-stereo sample buffer leaves the convolvers without responses.
void HRTF_mixer::load_responses (const HRTFDatabase::LoadedDataset& loaded,
                                 const std::vector<bool>& usable,
                                 const std::vector<int>& hrir_index)
{
    const auto& samples = loaded.samples;
    const bool have_samples = samples.getNumChannels() == 2 && samples.getNumSamples() > 0;

    // Every set plays at one level, whatever level it was stored at: its responses keep their
    // differences (between the ears and between directions), while their root mean square
    // energy becomes set_energy.
    double energy_sum = 0.0;
    int responses = 0;
    if (have_samples)
        for (std::size_t i = 0; i < loaded.dataset.data.size(); ++i)
        {
            if (!usable[i])
                continue;
            const auto& hrir = loaded.dataset.data[i];
            for (int ear_index = 0; ear_index < 2; ++ear_index)
            {
                const double energy =
                    root_sum_of_squares (samples.getReadPointer (ear_index, hrir.sample_start), hrir.sample_count);
                energy_sum += energy * energy;
                ++responses;
            }
        }
    // Responses with energies 3 and 4 give sqrt ((9 + 16) / 2) = 3.54, so they end at 0.85 and
    // 1.13 times set_energy and keep their ratio of 3 to 4.
    const double stored_energy = responses > 0 ? std::sqrt (energy_sum / responses) : 0.0;
    const double set_gain = stored_energy > 0.0 && std::isfinite (stored_energy) ? set_energy / stored_energy : 0.0;
    // The low band stands in for the responses below the crossover, so it takes their level.
    low_band_gain = virtual_speaker_gain * static_cast<float> (set_energy);

    for (int ear_index = 0; ear_index < 2; ++ear_index)
    {
        Ear& ear = ears[static_cast<std::size_t> (ear_index)];
        // Made even without samples, because convolve() dereferences it in every block.
        ear.convolution.emplace (static_cast<int> (hrir_index.size()), block_size);
        if (!have_samples)
            continue;
        for (std::size_t k = 0; k < hrir_index.size(); ++k)
        {
            const auto& hrir = loaded.dataset.data[static_cast<std::size_t> (hrir_index[k])];
            juce::AudioBuffer<float> response (1, hrir.sample_count);
            response.copyFrom (0, 0, samples, ear_index, hrir.sample_start, hrir.sample_count);
            const double energy = root_sum_of_squares (response.getReadPointer (0), hrir.sample_count);
            if (!(energy > 0.0) || !std::isfinite (energy))
                continue;
            // Each response is brought to the processing rate and to unit energy (which the
            // convolver does), then given its own energy back, times the set's gain. The factor 2
            // matches the level of the doubled output a second stage group would give, for which
            // the speakers' -6 dB gain was set.
            juce::AudioBuffer<float> resampled = qx::dsp::resample_ir (response, loaded.sample_rate, sample_rate);
            const float level =
                qx::dsp::ir_gain (response, resampled, 1) * static_cast<float> (2.0 * energy * set_gain);
            if (!std::isfinite (level) || resampled.getNumSamples() == 0)
                continue;
            resampled.applyGain (level);
            ear.convolution->set_response (
                static_cast<int> (k), resampled.getReadPointer (0), resampled.getNumSamples());
        }
    }
}

// Compares with the block size that was asked for, not the rounded one: a mixer made for 480
// answers no to 512, although both convolve in blocks of 512.
bool HRTF_mixer::is_built_for (const orvane::model::HRTFSettings& wanted, double rate, int block) const
{
    return wanted == settings && rate == sample_rate && block == host_block_size;
}

bool HRTF_mixer::is_live (const orvane::model::Source& source) const
{
    return source.channel >= 0 && source.direct_output_channel < 0;
}

// Adds to out and never clears it. Output with fewer than two channels, input wider than the mixer
// was built for, or an empty call leaves it untouched.
void HRTF_mixer::render (const juce::AudioBuffer<float>& in,
                         juce::AudioBuffer<float>& out,
                         const std::vector<orvane::model::Source>& sources,
                         const Matrix44f& global_transform,
                         float gain,
                         const Matrix44f& source_to_room)
{
    const int total = in.getNumSamples();
    if (out.getNumChannels() < 2 || in.getNumChannels() > input_channels || total <= 0)
        return;
    if (!framing && total == block_size)
    {
        render_block (in, out, sources, global_transform, gain, source_to_room);
        return;
    }
    // From the first call of another length on, every call goes through the framer, so the
    // latency stays the same from then on.
    framing = true;
    // The framer takes at most block_size samples a call: with 512, a call of 1200 goes in as 512,
    // 512 and 176, each added to out at the offset it was read from.
    for (int start = 0; start < total; start += block_size)
        framer.process (in,
                        out,
                        start,
                        std::min (block_size, total - start),
                        [&] (const juce::AudioBuffer<float>& block_in, juce::AudioBuffer<float>& block_out)
                        { render_block (block_in, block_out, sources, global_transform, gain, source_to_room); });
}

// The steps depend on each other: inputs are written before an ear reads them, delayed is filled
// before the low band and the panner take from it, and the panner runs before convolve() asks
// which speakers it fed.
void HRTF_mixer::render_block (const juce::AudioBuffer<float>& in,
                               juce::AudioBuffer<float>& out,
                               const std::vector<orvane::model::Source>& sources,
                               const Matrix44f& global_transform,
                               float gain,
                               const Matrix44f& source_to_room)
{
    // Always whole blocks: direct calls of exactly block_size samples, or the framer's blocks.
    const int samples = block_size;
    const int channels = std::min (in.getNumChannels(), input_channels);
    for (int channel = 0; channel < channels; ++channel)
        delay_lines[static_cast<std::size_t> (channel)].write (in.getReadPointer (channel), samples);

    // Both ears ramp their low band from the same levels to the same levels.
    set_low_band_levels (channels, sources, global_transform, gain);
    for (int ear_index = 0; ear_index < 2; ++ear_index)
    {
        Ear& ear = ears[static_cast<std::size_t> (ear_index)];
        delay_sources (ear, channels, sources, global_transform);

        low.clear();
        add_low_band (channels, sources);

        speaker_buffer.clear();
        ear.mixer.processBlock (
            delayed, speaker_buffer, sources, global_transform, source_to_room, listener_position, gain, false);
        convolve (ear);

        Section_pair* const bands[] = {&ear.high_pass, &ear.low_pass};
        float* const band_samples[] = {convolved.getWritePointer (0), low.getWritePointer (0)};
        run_section_pairs (bands, band_samples, 2, samples);

        out.addFrom (ear_index, 0, low, 0, 0, samples, low_band_gain);
        out.addFrom (ear_index, 0, convolved, 0, 0, samples);
    }
    // Waits until both ears are done; moving it into the loop would make the second ear start at
    // the target and lose the ramp.
    keep_low_band_levels (channels, sources);
}

// Reads each live source at the sum of its travel time and the weighted HRIR delay of the speakers
// around it. With a weighted delay of 0.0003 s and a distance of 3.4029 m, that is 0.0103 * 48000
// + 0.5 = 494.9 samples at 48000 Hz. Without a triangle the target stays at least_delay.
void HRTF_mixer::delay_sources (Ear& ear,
                                int channels,
                                const std::vector<orvane::model::Source>& sources,
                                const Matrix44f& global_transform)
{
    const int samples = block_size;
    for (const auto& source : sources)
    {
        if (!is_live (source) || source.channel >= channels)
            continue;
        // Always there (created up to panned_channels in prepare_ear); the check keeps a
        // broken invariant from reaching past the table.
        if (!ear.mixer.has_state (source.channel))
            continue;
        const auto channel = static_cast<std::size_t> (source.channel);
        auto& state = ear.mixer.state (source.channel);

        double target = least_delay;
        triangulation::Triangle triangle;
        Vec3f weights{};
        if (ear.mixer.find_tri_for_source (
                state.smoothed_position.current(), state, global_transform, triangle, weights, listener_position))
        {
            double interaural = 0.0;
            for (int corner = 0; corner < 3; ++corner)
            {
                const unsigned speaker = ear.mixer.getSpeakerChannelForVertex (
                    static_cast<int> (triangle.indices[static_cast<std::size_t> (corner)]));
                if (speaker < ear.delays.size())
                    interaural += static_cast<double> (weights[corner]) * ear.delays[speaker];
            }
            const Vec3f p = as_point (global_transform, source.position);
            const float distance = glm::length (p - listener_position);
            target = (interaural + static_cast<double> (distance / speed_of_sound)) * sample_rate + least_delay;
        }
        // A position that is not a number, or absurdly far away, must not reach the delay line.
        if (!std::isfinite (target))
            target = least_delay;
        target = std::clamp (target, least_delay, max_delay);

        // Each ear keeps its own last delay per channel, so the read glides from there to the
        // target and the next block goes on without a jump.
        auto& current = ear.source_delays[channel];
        delay_lines[channel].read (delayed.getWritePointer (source.channel), samples, current, target);
        current = target;
    }
}

// A level is the product of the gain passed in, the source's gain and its distance attenuation,
// for example 0.5 * 0.8 * 0.5 = 0.2. It is worked out once, before the ear loop, and low_band_gain
// follows when the band is added to out.
void HRTF_mixer::set_low_band_levels (int channels,
                                      const std::vector<orvane::model::Source>& sources,
                                      const Matrix44f& global_transform,
                                      float gain)
{
    for (const auto& source : sources)
    {
        if (!is_live (source) || source.channel >= channels)
            continue;
        const Vec3f p = as_point (global_transform, source.position);
        float level =
            gain * static_cast<float> (source.gain) * distance_attenuation (glm::length (p), source.volume_attenuation);
        // A NaN that got into the low pass would stay in its state and spoil later blocks as well.
        if (!std::isfinite (level))
            level = 0.0f;
        low_band_targets[static_cast<std::size_t> (source.channel)] = level;
    }
}

void HRTF_mixer::add_low_band (int channels, const std::vector<orvane::model::Source>& sources)
{
    const int samples = block_size;
    for (const auto& source : sources)
    {
        if (!is_live (source) || source.channel >= channels)
            continue;
        const auto channel = static_cast<std::size_t> (source.channel);
        const float previous = low_band_gains[channel];
        const float level = low_band_targets[channel];
        // Skipped just when both ends of the ramp are zero: a source going from 0.2 to 0 still
        // fades out in this block and is left out of the next if it stays at 0.
        if (level == 0.0f && previous == 0.0f)
            continue;
        if (level == previous)
            low.addFrom (0, 0, delayed, source.channel, 0, samples, level);
        else
            low.addFromWithRamp (0, 0, delayed.getReadPointer (source.channel), samples, previous, level);
    }
}

// A channel without a live source keeps its last level, and a source that returns there ramps from
// it.
void HRTF_mixer::keep_low_band_levels (int channels, const std::vector<orvane::model::Source>& sources)
{
    for (const auto& source : sources)
        if (is_live (source) && source.channel < channels)
            low_band_gains[static_cast<std::size_t> (source.channel)] =
                low_band_targets[static_cast<std::size_t> (source.channel)];
}

// Reads the idle counts left by this ear's processBlock(), where 0 means the speaker was addressed
// in this block; speakers beyond that table count as silent.
void HRTF_mixer::convolve (Ear& ear)
{
    // A speaker the panner did not address in this block got silence.
    for (std::size_t k = 0; k < speaker_fed.size(); ++k)
        speaker_fed[k] = k < ear.mixer.channel_idle_blocks.size() && ear.mixer.channel_idle_blocks[k] == 0;
    ear.convolution->process (speaker_buffer, speaker_fed, convolved.getWritePointer (0));
}
} // namespace zk
