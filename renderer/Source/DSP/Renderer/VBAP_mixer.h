#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "DSP/Renderer/Binaural_renderer.h"
#include "DSP/Renderer/Gain_ramps.h"
#include "DSP/Renderer/Position_smoother.h"
#include "orvn_geometry/Processed_speakers.h"
#include "orvn_geometry/Triangle.h"
#include "orvn_math/Matrix44f.h"
#include "orvn_math/Ray.h"
#include "orvn_math/Vec.h"

namespace zk
{
// Renders every live source of an audio block onto the loudspeakers of one speaker
// group, adding into the output buffer (it never clears it).
//
// The general path pans each source over the triangle of the group's triangulation
// that its direction passes through, with gains from the barycentric weights of the
// hit point. A group given as exactly two speakers pans by the horizontal angle
// instead, or hands the whole block to a binaural renderer when the caller asks for
// binaural output. Around the panning sit a per-source position glide, per-block
// linear gain ramps, a distance attenuation per source, a distance compensation per
// speaker and a per-output-channel count of idle blocks.
//
// set_speakers and the settings fields are written only while no block renders
// (the owner serialises them); processBlock takes no lock and allocates nothing,
// except when it builds the binaural renderer on a binaural block.
class VBAP_mixer
{
public:
    // A map entry for a speaker channel that has no device output.
    static constexpr unsigned no_device_output = std::numeric_limits<unsigned>::max();
    static constexpr int never_addressed = std::numeric_limits<int>::max();
    // Source states and idle counts exist for at least this many channels from the
    // start, one per input channel of the program.
    static constexpr int channel_capacity = 256;

    struct Source_runtime_state
    {
        // The speakers (indices into processed_speakers.speakers) that the gains of
        // the same slots were last applied to; -1 = empty slot.
        std::array<int, 3> vertex_indices{-1, -1, -1};
        std::array<float, 3> gains{};
        // The triangle last hit, tried first in the next block; -1 = none.
        std::int64_t triangle_index = -1;
        // What the last successful search was asked and the weights it found: the same
        // question again (the binaural delays ask what the ear's panner asked in the
        // block before) gets the same answer without a search.
        struct Last_search
        {
            Vec3f position{};
            Matrix44f matrix;
            Vec3f listener{};
            Vec3f weights{};
            bool valid = false;
        };
        Last_search last_search;
        // Where the source is rendered, in source space.
        Position_smoother smoothed_position;
        // What `gains` were last computed from: a block with the same inputs keeps them
        // and skips the triangle search and the panning law.
        struct Gain_inputs
        {
            Vec3f position{};
            Matrix44f global_transform;
            Matrix44f room_transform;
            Vec3f listener{};
            double source_gain = 0.0;
            double volume_attenuation = 0.0;
            float gain = 0.0f;
            double attenuation_factor = 0.0;
            float max_speaker_distance = 0.0f;
            bool operator== (const Gain_inputs&) const = default;
        };
        Gain_inputs gain_inputs;
        bool gains_known = false;
        double level = 0.0;                 // the level the gains were computed with
        std::array<unsigned, 3> channels{}; // the device channels of the slots, with the gains
    };

    // Per device output channel: blocks since this mixer last addressed it, or
    // never_addressed. Grows on the audio thread only within the capacity reserved
    // when the speakers are set; channels beyond it are not counted.
    std::vector<int> channel_idle_blocks;
    // Built on the first binaural block and rebuilt when its settings, the sample
    // rate or the block length change.
    std::unique_ptr<Binaural_renderer> hrtf_mixer;
    orvane::model::HRTFSettings hrtf_settings;
    // A speaker's output_channel -> device output channel, or no_device_output.
    std::vector<unsigned> output_channel_map;
    orvane::model::Processed_speakers processed_speakers;
    // Exponent of the speaker distance compensation.
    double attenuation_factor = 0.0;
    // Largest distance of a given speaker from processed_speakers.center.
    float max_speaker_distance = 0.0f;
    float sample_rate = 44100.0f;

    // Without a factory, binaural blocks render nothing.
    explicit VBAP_mixer (Binaural_renderer_factory make_binaural_renderer = {});

    // Replaces the speaker group; every source glides in again from the origin of
    // source space.
    void set_speakers (const std::vector<orvane::model::Speaker>& speakers,
                       const std::vector<unsigned>& output_channel_map,
                       bool compute_safe_zone);

    // Replaces the processed group as it is, for groups made elsewhere. Others read
    // processed_speakers but replace it only through here or set_speakers, which
    // also prepare the ray tests of its triangles.
    void set_processed_speakers (orvane::model::Processed_speakers speakers);

    // Renders one block: input channel n of `in` is the signal of the source whose
    // channel is n; the result is added into `out`.
    void processBlock (const juce::AudioBuffer<float>& in,
                       juce::AudioBuffer<float>& out,
                       const std::vector<orvane::model::Source>& sources,
                       const Matrix44f& global_transform,
                       const Matrix44f& source_to_room,
                       const Vec3f& listener,
                       float gain,
                       bool binaural);

    // The device output channel of a processed speaker, marked as addressed in this
    // block if its idle blocks are counted; no_device_output when the speaker or its
    // channel is not in the tables.
    unsigned getSpeakerChannelForVertex (int vertex);

    // The triangle that the direction of `position` (through `matrix`, as seen from
    // `listener`) passes through, trying the state's previous triangle first, with
    // the weights of its three corners in the order of its indices.
    bool find_tri_for_source (const Vec3f& position,
                              Source_runtime_state& state,
                              const Matrix44f& matrix,
                              triangulation::Triangle& triangle,
                              Vec3f& weights,
                              const Vec3f& listener) const;

    // Ray test against the triangle enlarged by 1 mm at each corner, front side only.
    bool does_intersect (const triangulation::Triangle& triangle, const Rayf& ray, Vec3f& weights) const;

    // The gain of processed speaker `vertex` for panning weight t: the panning law
    // times the speaker's distance compensation and its own gain. 0 for a speaker
    // that is not in the table.
    float speaker_gain (int vertex, float t) const;

    // A source's state is created fresh on its first live block and kept until the
    // next set_speakers. The table is allocated beforehand, so creating one on the
    // audio thread allocates nothing.
    bool has_state (int channel) const noexcept;
    // Only for a channel that has_state.
    Source_runtime_state& state (int channel) noexcept;
    const Source_runtime_state& state (int channel) const noexcept;
    std::size_t live_state_count() const noexcept;
    // Creates the states of channels 0 to count - 1 that do not exist yet, growing
    // the table if needed. Not on the audio thread.
    void create_states (int count);

    // How many blocks the position glide of a source takes per step of distance.
    static int ramp_steps (float sample_rate, int block_size) noexcept;

private:
    // A panning triangle ready for the ray test: the first corner and the two edges
    // of the triangle enlarged by 1 mm at each corner, and the plane normal.
    struct Ray_target
    {
        Vec3f corner;
        Vec3f edge1;
        Vec3f edge2;
        Vec3f normal;
    };

    // As find_tri_for_source, leaving the triangle in state.triangle_index: the answer of
    // the last search again when the same question is asked, else a fresh search.
    bool find_triangle (const Vec3f& position,
                        Source_runtime_state& state,
                        const Matrix44f& matrix,
                        Vec3f& weights,
                        const Vec3f& listener) const;
    static Ray_target make_ray_target (const triangulation::Triangle& triangle) noexcept;
    static bool intersect (const Ray_target& target, const Rayf& ray, Vec3f& weights) noexcept;
    bool hits_triangle (std::size_t index, const Rayf& ray, Vec3f& weights) const;
    void find_neighbours();
    // Fills the per-speaker tables from the settings as they are for this block.
    void resolve_speakers() noexcept;
    // As getSpeakerChannelForVertex and speaker_gain, from the tables when they are ready.
    unsigned channel_of (int vertex) noexcept;
    // The device channel that the output map gives a speaker, or no_device_output.
    unsigned device_channel_of (const orvane::model::Speaker& speaker) const noexcept;
    // The distance compensation of a speaker, without its own gain.
    double distance_ratio (const orvane::model::Speaker& speaker) const noexcept;
    // Marks a device channel as addressed in this block if its idle blocks are counted.
    unsigned mark_addressed (unsigned device_channel) noexcept;
    float gain_of (int vertex, float t) const noexcept;

    void
    smooth_positions (const juce::AudioBuffer<float>& in, const std::vector<orvane::model::Source>& sources, int steps);
    void count_idle_blocks (int num_channels);
    void render_binaural (const juce::AudioBuffer<float>& in,
                          juce::AudioBuffer<float>& out,
                          const std::vector<orvane::model::Source>& sources,
                          const Matrix44f& global_transform,
                          const Matrix44f& source_to_room,
                          float gain);
    void render_two_speakers (const juce::AudioBuffer<float>& in,
                              juce::AudioBuffer<float>& out,
                              const orvane::model::Source& source,
                              Source_runtime_state& state,
                              const Matrix44f& global_transform,
                              const Vec3f& listener,
                              float gain);
    void render_triangle (const juce::AudioBuffer<float>& in,
                          juce::AudioBuffer<float>& out,
                          const orvane::model::Source& source,
                          Source_runtime_state& state,
                          const Matrix44f& global_transform,
                          const Matrix44f& source_to_room_transform,
                          const Vec3f& listener,
                          float gain);
    // Calls render (source, state) for every source this mixer renders in the block, in order,
    // prefetching the next one meanwhile.
    template <typename Render>
    void for_each_rendered (const juce::AudioBuffer<float>& in,
                            const std::vector<orvane::model::Source>& sources,
                            const Render& render);
    // Starts loading the input and the state of a source that renders next. The host runs
    // other work between blocks, so they are seldom still cached; without this each source
    // waits for its own loads in turn.
    void prefetch (const orvane::model::Source& source, const juce::AudioBuffer<float>& in) const noexcept;
    // The state of a source that renders in this block, or null for one this
    // mixer leaves alone (no live input, a direct output, or a channel outside `in`).
    Source_runtime_state* state_for (const orvane::model::Source& source, int num_input_channels);
    // The device channels of the state's slots (no_device_output for an empty slot).
    std::array<unsigned, 3> slot_channels (const Source_runtime_state& state);
    // Queues the fade of the old gains to 0 on the channels they were applied to.
    void fade_out (Gain_ramps& ramps, const Source_runtime_state& state);
    // Queues the fade of the old gains out and of the new ones in, slot by slot.
    void cross_fade (Gain_ramps& ramps,
                     const std::array<unsigned, 3>& old_channels,
                     const std::array<float, 3>& old_gains,
                     const std::array<unsigned, 3>& new_channels,
                     const std::array<float, 3>& new_gains);
    // Queues the fade-out and empties the slots: the source is silent from now on.
    void fade_to_silence (Gain_ramps& ramps, Source_runtime_state& state);

    struct State_slot
    {
        Source_runtime_state state;
        bool created = false;
    };

    Binaural_renderer_factory make_binaural_renderer;
    // Indexed by the source's channel; at least channel_capacity entries.
    std::vector<State_slot> state_slots;
    // One per triangle of processed_speakers.
    std::vector<Ray_target> ray_targets;
    // Per triangle, the triangles sharing a corner with it (neighbours[neighbour_start[i]] on,
    // up to neighbour_start[i + 1]): a moving source's next triangle is nearly always among them.
    std::vector<std::size_t> neighbours;
    std::vector<std::size_t> neighbour_start;
    // Per processed speaker, resolved at the start of every block (the settings may change
    // between blocks): its device channel, and its distance compensation times its own gain.
    // Capacity for every speaker is reserved when the speakers are set; `speakers_resolved`
    // is false when a block finds more speakers than that, which then take the slow path.
    std::vector<unsigned> speaker_channels;
    std::vector<double> speaker_factors;
    bool speakers_resolved = false;
};
} // namespace zk
