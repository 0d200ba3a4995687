#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <gen-cpp/hrtf_types.h>
#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "DSP/HRTF/Block_framer.h"
#include "DSP/HRTF/Fractional_delay_line.h"
#include "DSP/HRTF/Summed_convolution.h"
#include "DSP/HRTF/model/HRTFDatabase.h"
#include "DSP/Renderer/Binaural_renderer.h"
#include "DSP/Renderer/Section_pairs.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "orvn_math/Matrix44f.h"

namespace zk
{
// Renders every live source onto two headphone channels through a sphere of virtual
// loudspeakers placed at measured directions of an HRIR set. Per ear: every source is
// delayed by its interaural plus propagation delay, panned onto the virtual speakers,
// and each speaker's feed is convolved with that direction's response for that ear.
// Below 250 Hz a delayed, distance-weighted mono sum per ear bypasses the responses,
// crossed over with fourth-order Linkwitz-Riley filters. Ear e (channel e of the
// sample data, the left ear first) is added to output channel e.
//
// Construction does all the heavy work (decoding, resampling, planning, allocation) and
// belongs on a worker thread; render allocates nothing and takes no blocking lock. The
// configuration is fixed: a change of settings, rate or block size needs a new mixer.
class HRTF_mixer : public Binaural_renderer
{
public:
    static constexpr float virtual_speaker_gain = 0.5011872f; // -6 dB in single precision
    static constexpr float crossover_frequency = 250.0f;
    // The root mean square energy every set's responses are played at, whatever level they were
    // stored at: the headroom of the default set as converted (its loudest gain +4 dB), which
    // puts a sine at -6 dBFS at -5.3 dBFS at the ears at most.
    static constexpr double set_energy = 0.262354305795182;

    // block_size is the largest call render will get; the convolvers work on the next
    // power of two at or above it (calls of another length pass through a block framer,
    // which adds that many samples of latency). input_channels is the most input channels
    // render will get. Throws what decoding the set throws.
    HRTF_mixer (const orvane::model::HRTFSettings& settings,
                double sample_rate,
                int block_size,
                int input_channels,
                const HRTFDatabase& database);

    // The power of two (at least 32) the convolution works on for calls of up to block_size samples.
    static int convolution_size (int block_size);

    bool is_built_for (const orvane::model::HRTFSettings& settings, double sample_rate, int block_size) const override;

    // Adds into output channels 0 and 1 (out needs two). Blocks with more input channels
    // than the mixer was built for render nothing.
    void render (const juce::AudioBuffer<float>& in,
                 juce::AudioBuffer<float>& out,
                 const std::vector<orvane::model::Source>& sources,
                 const Matrix44f& global_transform,
                 float gain,
                 const Matrix44f& source_to_room) override;

    const orvane::model::HRTFSettings& get_settings() const { return settings; }
    double get_sample_rate() const { return sample_rate; }
    int get_block_size() const { return block_size; }
    int get_input_channels() const { return input_channels; }
    // The virtual speakers (the same for both ears); the panner of ear 0 for display.
    const std::vector<orvane::model::Speaker>& virtual_speakers() const { return speakers; }
    const VBAP_mixer& ear_mixer (int ear) const { return ears[static_cast<std::size_t> (ear)].mixer; }
    // The longest delay a source can get, in samples: 1 s plus the largest interaural delay.
    double max_delay_samples() const { return max_delay; }
    // Convolver block size: the power of two the convolution works on.
    int convolution_block_size() const { return block_size; }

    Vec3f listener_position{};

private:
    struct Ear
    {
        VBAP_mixer mixer;
        std::optional<Summed_convolution> convolution; // input = virtual speaker
        std::vector<float> delays;                     // interaural delay per virtual speaker, seconds
        std::vector<double> source_delays;             // current delay per source channel, samples
        // The crossover: the responses' output high-passed, the low band's sum low-passed,
        // both in one pass.
        Section_pair high_pass;
        Section_pair low_pass;
    };

    void load_responses (const HRTFDatabase::LoadedDataset& loaded,
                         const std::vector<bool>& usable,
                         const std::vector<int>& hrir_index);
    void prepare_ear (Ear& ear,
                      const std::vector<int>& hrir_index,
                      const orvane::model::hrtf::Dataset& dataset,
                      int ear_index);
    void render_block (const juce::AudioBuffer<float>& in,
                       juce::AudioBuffer<float>& out,
                       const std::vector<orvane::model::Source>& sources,
                       const Matrix44f& global_transform,
                       float gain,
                       const Matrix44f& source_to_room);
    void delay_sources (Ear& ear,
                        int channels,
                        const std::vector<orvane::model::Source>& sources,
                        const Matrix44f& global_transform);
    void set_low_band_levels (int channels,
                              const std::vector<orvane::model::Source>& sources,
                              const Matrix44f& global_transform,
                              float gain);
    void add_low_band (int channels, const std::vector<orvane::model::Source>& sources);
    void keep_low_band_levels (int channels, const std::vector<orvane::model::Source>& sources);
    void convolve (Ear& ear);
    bool is_live (const orvane::model::Source& source) const;

    orvane::model::HRTFSettings settings;
    double sample_rate;
    int host_block_size;
    int block_size;
    int input_channels;
    // The panners see a channel for every source slot of the program (the extra ones
    // silent), so that no source ever names a channel they do not have.
    static constexpr int source_slots = 256;
    int panned_channels;
    double max_delay = 0.0;

    std::vector<orvane::model::Speaker> speakers;
    std::array<Ear, 2> ears;
    std::vector<Fractional_delay_line> delay_lines; // per source channel, read by both ears
    std::vector<float> low_band_gains;              // per source channel, as the last block ended
    std::vector<float> low_band_targets;            // per source channel, as this block ends (both ears)
    std::vector<bool> speaker_fed;                  // per virtual speaker: fed in this block
    float low_band_gain = virtual_speaker_gain;

    juce::AudioBuffer<float> delayed;        // the sources after one ear's delays, panned_channels wide
    juce::AudioBuffer<float> speaker_buffer; // one ear's virtual-speaker feeds
    juce::AudioBuffer<float> low;
    juce::AudioBuffer<float> convolved;
    Block_framer framer;
    bool framing = false;
};
} // namespace zk
