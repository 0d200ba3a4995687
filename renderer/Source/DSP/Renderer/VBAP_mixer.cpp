#include "VBAP_mixer.h"

#include <algorithm>
#include <cmath>

#include "DSP/Renderer/Panning_law.h"
#include "DSP/Renderer/Slot_matching.h"
#include "orvn_geometry/Speaker_post_processing.h"
#include "orvn_math/Position.h"

namespace zk
{
namespace
{
    using orvane::model::Source;

    // No device has this many outputs: a nonsense map entry must not reserve gigabytes
    // of idle counts. Outputs beyond it are rendered but not counted.
    constexpr std::size_t max_counted_outputs = std::size_t{1} << 16;

    using math::to_vec3f;

    bool is_finite (const Vec3f& v) noexcept
    {
        return std::isfinite (v.x) && std::isfinite (v.y) && std::isfinite (v.z);
    }

    bool is_live (const Source& source) noexcept
    {
        return source.channel >= 0 && source.direct_output_channel < 0;
    }

    // Moves a corner 1 mm away from the centroid, so that rays through an edge shared
    // by two triangles hit at least one of them.
    Vec3f pushed_out (const Vec3f& corner, const Vec3f& centroid) noexcept
    {
        return corner + math::normalized_or_zero (corner - centroid) * 0.001f;
    }

} // namespace

VBAP_mixer::VBAP_mixer (Binaural_renderer_factory make_binaural_renderer_)
    : make_binaural_renderer (std::move (make_binaural_renderer_))
{
    hrtf_settings.__set_dataset (zk::orvane::model::HRTFSettings().dataset);
    hrtf_settings.__set_num_azimuths (8);
    hrtf_settings.__set_num_elevations (3);
    hrtf_settings.__set_use_negative_elevations (false);
    state_slots.resize (static_cast<std::size_t> (channel_capacity));
    channel_idle_blocks.reserve (static_cast<std::size_t> (channel_capacity));
}

void VBAP_mixer::set_speakers (const std::vector<orvane::model::Speaker>& speakers,
                               const std::vector<unsigned>& map,
                               bool compute_safe_zone)
{
    output_channel_map = map;
    // Room for every output the map names, so that the audio thread never grows the
    // idle counts past their capacity.
    std::size_t outputs = static_cast<std::size_t> (channel_capacity);
    for (const unsigned device_channel : map)
        if (device_channel != no_device_output && device_channel < max_counted_outputs)
            outputs = std::max (outputs, static_cast<std::size_t> (device_channel) + 1u);
    channel_idle_blocks.reserve (outputs);

    if (speakers.empty())
    {
        set_processed_speakers ({});
        return;
    }

    set_processed_speakers (orvane::model::post_process_speakers (speakers, compute_safe_zone));
    max_speaker_distance = 0.0f;
    for (const auto& speaker : speakers)
    {
        const float distance = glm::length (to_vec3f (speaker.position) - processed_speakers.center);
        if (std::isfinite (distance))
            max_speaker_distance = std::max (max_speaker_distance, distance);
    }
}

void VBAP_mixer::set_processed_speakers (orvane::model::Processed_speakers speakers)
{
    for (auto& slot : state_slots)
        slot.created = false;
    processed_speakers = std::move (speakers);
    ray_targets.clear();
    for (const auto& triangle : processed_speakers.triangles)
        ray_targets.push_back (make_ray_target (triangle));
    find_neighbours();
    speaker_channels.reserve (processed_speakers.speakers.size());
    speaker_factors.reserve (processed_speakers.speakers.size());
}

void VBAP_mixer::resolve_speakers() noexcept
{
    const auto& speakers = processed_speakers.speakers;
    speakers_resolved = speakers.size() <= speaker_channels.capacity() && speakers.size() <= speaker_factors.capacity();
    if (!speakers_resolved)
        return;
    // Within the reserved capacity, so this never allocates.
    speaker_channels.resize (speakers.size());
    speaker_factors.resize (speakers.size());
    for (std::size_t i = 0; i < speakers.size(); ++i)
    {
        speaker_channels[i] = device_channel_of (speakers[i]);
        speaker_factors[i] = distance_ratio (speakers[i]) * speakers[i].gain;
    }
}

unsigned VBAP_mixer::device_channel_of (const orvane::model::Speaker& speaker) const noexcept
{
    const auto output_channel = speaker.output_channel;
    if (output_channel < 0 || static_cast<std::size_t> (output_channel) >= output_channel_map.size())
        return no_device_output;
    return output_channel_map[static_cast<std::size_t> (output_channel)];
}

double VBAP_mixer::distance_ratio (const orvane::model::Speaker& speaker) const noexcept
{
    // pow (d, 0) is 1 for every d: skip the distance work in the common case.
    if (attenuation_factor == 0.0)
        return 1.0;
    return speaker_distance_ratio (glm::length (to_vec3f (speaker.position) - processed_speakers.center),
                                   max_speaker_distance,
                                   attenuation_factor);
}

inline unsigned VBAP_mixer::mark_addressed (unsigned device_channel) noexcept
{
    if (device_channel == no_device_output)
        return no_device_output;
    // Grown only within the reserved capacity, so this never allocates.
    if (device_channel >= channel_idle_blocks.size() && device_channel < channel_idle_blocks.capacity())
        channel_idle_blocks.resize (device_channel + 1u, never_addressed);
    if (device_channel < channel_idle_blocks.size())
        channel_idle_blocks[device_channel] = 0;
    return device_channel;
}

inline unsigned VBAP_mixer::channel_of (int vertex) noexcept
{
    if (!speakers_resolved)
        return getSpeakerChannelForVertex (vertex);
    if (vertex < 0 || static_cast<std::size_t> (vertex) >= speaker_channels.size())
        return no_device_output;
    return mark_addressed (speaker_channels[static_cast<std::size_t> (vertex)]);
}

inline float VBAP_mixer::gain_of (int vertex, float t) const noexcept
{
    if (!speakers_resolved || vertex < 0 || static_cast<std::size_t> (vertex) >= speaker_factors.size())
        return speaker_gain (vertex, t);
    return static_cast<float> (static_cast<double> (panning_law (t)) *
                               speaker_factors[static_cast<std::size_t> (vertex)]);
}

// Always inline: returned from a call, the three channels would be read back through memory.
[[gnu::always_inline]] inline std::array<unsigned, 3> VBAP_mixer::slot_channels (const Source_runtime_state& state)
{
    // Slot by slot rather than in a loop over an array, so that the result is built in
    // registers and not read back from memory.
    const auto channel = [this] (int vertex) { return vertex == -1 ? no_device_output : channel_of (vertex); };
    const auto& vertices = state.vertex_indices;
    return {channel (vertices[0]), channel (vertices[1]), channel (vertices[2])};
}

void VBAP_mixer::find_neighbours()
{
    const auto& triangles = processed_speakers.triangles;
    std::vector<std::vector<std::size_t>> at_corner;
    for (std::size_t i = 0; i < triangles.size(); ++i)
        for (const auto corner : triangles[i].indices)
        {
            if (corner >= at_corner.size())
                at_corner.resize (corner + 1);
            at_corner[corner].push_back (i);
        }
    neighbours.clear();
    neighbour_start.assign (1, 0);
    for (std::size_t i = 0; i < triangles.size(); ++i)
    {
        const std::size_t first = neighbours.size();
        for (const auto corner : triangles[i].indices)
            for (const auto other : at_corner[corner])
                if (other != i &&
                    std::find (neighbours.begin() + static_cast<std::ptrdiff_t> (first), neighbours.end(), other) ==
                        neighbours.end())
                    neighbours.push_back (other);
        neighbour_start.push_back (neighbours.size());
    }
}

int VBAP_mixer::ramp_steps (float sample_rate, int block_size) noexcept
{
    const float blocks_per_second = sample_rate / static_cast<float> (block_size);
    // A glide time constant of about 0.1 s, whatever the block length.
    const double steps = std::floor (static_cast<double> (blocks_per_second) * static_cast<double> (0.1f));
    if (!(steps > 0.0))
        return 0;
    return static_cast<int> (std::min (steps, static_cast<double> (std::numeric_limits<int>::max())));
}

void VBAP_mixer::processBlock (const juce::AudioBuffer<float>& in,
                               juce::AudioBuffer<float>& out,
                               const std::vector<Source>& sources,
                               const Matrix44f& global_transform,
                               const Matrix44f& source_to_room,
                               const Vec3f& listener,
                               float gain,
                               bool binaural)
{
    const int block_size = in.getNumSamples();
    if (block_size <= 0)
        return;

    smooth_positions (in, sources, ramp_steps (sample_rate, block_size));
    count_idle_blocks (out.getNumChannels());
    resolve_speakers();

    if (processed_speakers.input_speakers.size() == 2)
    {
        if (binaural)
        {
            render_binaural (in, out, sources, global_transform, source_to_room, gain);
            return;
        }
        for_each_rendered (in,
                           sources,
                           [&] (const Source& source, Source_runtime_state& state)
                           { render_two_speakers (in, out, source, state, global_transform, listener, gain); });
        return;
    }

    const Matrix44f room_transform = source_to_room * global_transform;
    for_each_rendered (in,
                       sources,
                       [&] (const Source& source, Source_runtime_state& state)
                       { render_triangle (in, out, source, state, global_transform, room_transform, listener, gain); });
}

template <typename Render>
void VBAP_mixer::for_each_rendered (const juce::AudioBuffer<float>& in,
                                    const std::vector<Source>& sources,
                                    const Render& render)
{
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        if (i + 1 < sources.size())
            prefetch (sources[i + 1], in);
        if (auto* state = state_for (sources[i], in.getNumChannels()))
            render (sources[i], *state);
    }
}

void VBAP_mixer::prefetch (const Source& source, const juce::AudioBuffer<float>& in) const noexcept
{
    const auto channel = source.channel;
    if (!is_live (source) || channel >= in.getNumChannels() || static_cast<std::size_t> (channel) >= state_slots.size())
        return;
    constexpr int line = 64;
    const auto* input = reinterpret_cast<const char*> (in.getReadPointer (channel));
    const int input_bytes = in.getNumSamples() * static_cast<int> (sizeof (float));
    for (int offset = 0; offset < input_bytes; offset += line)
        __builtin_prefetch (input + offset);
    const auto* state = reinterpret_cast<const char*> (&state_slots[static_cast<std::size_t> (channel)]);
    for (std::size_t offset = 0; offset < sizeof (State_slot); offset += line)
        __builtin_prefetch (state + offset);
}

void VBAP_mixer::smooth_positions (const juce::AudioBuffer<float>& in, const std::vector<Source>& sources, int steps)
{
    for (const auto& source : sources)
    {
        auto* state = state_for (source, in.getNumChannels());
        if (state == nullptr)
            continue;
        auto& position = state->smoothed_position;
        position.advance();
        position.restart (steps);
        // A position that is not a number is not followed: the source stays where
        // it was rendered and is silenced when it renders.
        const Vec3f next = to_vec3f (source.position);
        if (is_finite (next))
            position.set_target (next);
    }
}

void VBAP_mixer::count_idle_blocks (int num_channels)
{
    // Within the reserved capacity, so this never allocates.
    const auto counted = std::min (static_cast<std::size_t> (num_channels), channel_idle_blocks.capacity());
    if (channel_idle_blocks.size() < counted)
        channel_idle_blocks.resize (counted, never_addressed);
    for (auto& count : channel_idle_blocks)
        if (count != never_addressed)
            ++count;
}

VBAP_mixer::Source_runtime_state* VBAP_mixer::state_for (const Source& source, int num_input_channels)
{
    if (!is_live (source))
        return nullptr;
    // A source on an input channel the block or the table does not have is skipped
    // without an assertion: the audio thread never logs.
    if (source.channel >= num_input_channels || static_cast<std::size_t> (source.channel) >= state_slots.size())
        return nullptr;
    auto& slot = state_slots[static_cast<std::size_t> (source.channel)];
    if (!slot.created)
    {
        slot.state = {};
        slot.created = true;
    }
    return &slot.state;
}

bool VBAP_mixer::has_state (int channel) const noexcept
{
    return channel >= 0 && static_cast<std::size_t> (channel) < state_slots.size() &&
           state_slots[static_cast<std::size_t> (channel)].created;
}

VBAP_mixer::Source_runtime_state& VBAP_mixer::state (int channel) noexcept
{
    jassert (has_state (channel));
    return state_slots[static_cast<std::size_t> (channel)].state;
}

const VBAP_mixer::Source_runtime_state& VBAP_mixer::state (int channel) const noexcept
{
    jassert (has_state (channel));
    return state_slots[static_cast<std::size_t> (channel)].state;
}

std::size_t VBAP_mixer::live_state_count() const noexcept
{
    return static_cast<std::size_t> (
        std::count_if (state_slots.begin(), state_slots.end(), [] (const State_slot& slot) { return slot.created; }));
}

void VBAP_mixer::create_states (int count)
{
    if (count <= 0)
        return;
    if (state_slots.size() < static_cast<std::size_t> (count))
        state_slots.resize (static_cast<std::size_t> (count));
    for (std::size_t channel = 0; channel < static_cast<std::size_t> (count); ++channel)
    {
        auto& slot = state_slots[channel];
        if (!slot.created)
        {
            slot.state = {};
            slot.created = true;
        }
    }
}

void VBAP_mixer::render_binaural (const juce::AudioBuffer<float>& in,
                                  juce::AudioBuffer<float>& out,
                                  const std::vector<Source>& sources,
                                  const Matrix44f& global_transform,
                                  const Matrix44f& source_to_room,
                                  float gain)
{
    const int block_size = in.getNumSamples();
    if (hrtf_mixer == nullptr || !hrtf_mixer->is_built_for (hrtf_settings, sample_rate, block_size))
    {
        hrtf_mixer.reset();
        if (make_binaural_renderer)
            hrtf_mixer = make_binaural_renderer (hrtf_settings, static_cast<double> (sample_rate), block_size);
    }
    if (hrtf_mixer != nullptr)
        hrtf_mixer->render (in, out, sources, global_transform, gain, source_to_room);
}

void VBAP_mixer::render_two_speakers (const juce::AudioBuffer<float>& in,
                                      juce::AudioBuffer<float>& out,
                                      const Source& source,
                                      Source_runtime_state& state,
                                      const Matrix44f& global_transform,
                                      const Vec3f& listener,
                                      float gain)
{
    const Vec3f p = math::transform_direction (global_transform, state.smoothed_position.current());
    const Vec3f towards_listener = math::normalized_or_zero (Vec3f (listener.x - p.x, 0.0f, listener.z - p.z));
    // 0 for a source to the left of the listener, 1 to the right, 0.5 ahead or behind.
    const float pan = (1.0f - towards_listener.x) / 2.0f;
    const float level =
        static_cast<float> (source.gain) * gain * distance_attenuation (glm::length (p), source.volume_attenuation);

    if (state.gains[0] == 0.0f && state.gains[1] == 0.0f && level == 0.0f)
        return;

    const float left = gain_of (0, 1.0f - pan) * level;
    const float right = gain_of (1, pan) * level;
    Gain_ramps ramps (out.getNumChannels());
    if (!is_finite (to_vec3f (source.position)) || !std::isfinite (left) || !std::isfinite (right))
    {
        fade_to_silence (ramps, state);
    }
    else
    {
        fade_out (ramps, state);
        state.vertex_indices = {0, 1, -1};
        state.gains = {left, right, 0.0f};
        ramps.add (channel_of (0), 0.0f, left);
        ramps.add (channel_of (1), 0.0f, right);
    }
    ramps.apply (in.getReadPointer (source.channel), in.getNumSamples(), out);
}

void VBAP_mixer::render_triangle (const juce::AudioBuffer<float>& in,
                                  juce::AudioBuffer<float>& out,
                                  const Source& source,
                                  Source_runtime_state& state,
                                  const Matrix44f& global_transform,
                                  const Matrix44f& room_transform,
                                  const Vec3f& listener,
                                  float gain)
{
    const Vec3f position = state.smoothed_position.current();
    Vec3f weights{};
    Gain_ramps ramps (out.getNumChannels());
    const auto finish = [&] { ramps.apply (in.getReadPointer (source.channel), in.getNumSamples(), out); };

    const Source_runtime_state::Gain_inputs inputs{position,
                                                   global_transform,
                                                   room_transform,
                                                   listener,
                                                   source.gain,
                                                   source.volume_attenuation,
                                                   gain,
                                                   attenuation_factor,
                                                   max_speaker_distance};
    if (state.gains_known && inputs == state.gain_inputs && is_finite (to_vec3f (source.position)))
    {
        // Nothing the gains depend on changed: the same gains again, on the same channels.
        if (state.gains[0] == 0.0f && state.gains[1] == 0.0f && state.gains[2] == 0.0f && state.level == 0.0)
            return;
        cross_fade (ramps, slot_channels (state), state.gains, state.channels, state.gains);
        finish();
        return;
    }
    state.gains_known = false;

    // A source with no triangle or no usable position fades out in this block
    // rather than being cut off.
    if (!is_finite (to_vec3f (source.position)) || !find_triangle (position, state, room_transform, weights, listener))
    {
        fade_to_silence (ramps, state);
        finish();
        return;
    }

    // Without an exponent the distance law is 1 wherever the source is: no need to place it.
    const float attenuation =
        source.volume_attenuation == 0.0
            ? 1.0f
            : distance_attenuation (glm::length (math::transform_direction (global_transform, position)),
                                    source.volume_attenuation);
    const double level = static_cast<double> (attenuation) * source.gain * static_cast<double> (gain);
    const auto& old_gains = state.gains;
    if (old_gains[0] == 0.0f && old_gains[1] == 0.0f && old_gains[2] == 0.0f && level == 0.0)
        return;
    if (!std::isfinite (level))
    {
        fade_to_silence (ramps, state);
        finish();
        return;
    }

    const auto old_channels = slot_channels (state);
    const auto old_gains_kept = state.gains;

    const auto& corners = processed_speakers.triangles[static_cast<std::size_t> (state.triangle_index)].indices;
    const auto perm = match_slots (state.vertex_indices, corners);
    std::array<unsigned, 3> channels{};
    for (int j = 0; j < 3; ++j)
    {
        const int vertex = static_cast<int> (corners[perm[j]]);
        // A speaker kept in its slot has the channel it was just faded out on.
        channels[j] = vertex == state.vertex_indices[j] ? old_channels[j] : channel_of (vertex);
        state.vertex_indices[j] = vertex;
    }

    // The weight of each slot's corner. Copies and floor twins share the channel of the
    // speaker they were made from: a triangle touching several of them drives that
    // channel once, with the sum.
    std::array<float, 3> slot_weights{};
    for (int j = 0; j < 3; ++j)
        slot_weights[j] = weights[perm[j]];
    const auto merge = [&] (int into, int from)
    {
        if (channels[into] != channels[from])
            return;
        slot_weights[into] += slot_weights[from];
        slot_weights[from] = 0.0f;
    };
    merge (0, 1);
    merge (0, 2);
    merge (1, 2);

    std::array<float, 3> new_gains{};
    for (int j = 0; j < 3; ++j)
        new_gains[j] = static_cast<float> (gain_of (state.vertex_indices[j], slot_weights[j]) * level);
    if (std::all_of (new_gains.begin(), new_gains.end(), [] (float g) { return std::isfinite (g); }))
    {
        cross_fade (ramps, old_channels, old_gains_kept, channels, new_gains);
        state.gains = new_gains;
        state.channels = channels;
        state.gain_inputs = inputs;
        state.level = level;
        state.gains_known = true;
    }
    else
    {
        for (int j = 0; j < 3; ++j)
            ramps.add (old_channels[j], old_gains_kept[j], 0.0f);
        state.vertex_indices = {-1, -1, -1};
        state.gains = {};
    }
    finish();
}

void VBAP_mixer::fade_out (Gain_ramps& ramps, const Source_runtime_state& state)
{
    const auto channels = slot_channels (state);
    for (int j = 0; j < 3; ++j)
        ramps.add (channels[j], state.gains[j], 0.0f);
}

void VBAP_mixer::cross_fade (Gain_ramps& ramps,
                             const std::array<unsigned, 3>& old_channels,
                             const std::array<float, 3>& old_gains,
                             const std::array<unsigned, 3>& new_channels,
                             const std::array<float, 3>& new_gains)
{
    // Every slot keeps its channel and no two slots share one (a source moving inside
    // its triangle, or standing still): one ramp per slot, holding the same sums that
    // fading out and then in on that channel would make.
    const auto& c = new_channels;
    if (old_channels[0] == c[0] && old_channels[1] == c[1] && old_channels[2] == c[2] && c[0] != c[1] && c[0] != c[2] &&
        c[1] != c[2])
    {
        for (int j = 0; j < 3; ++j)
            ramps.add (new_channels[j], old_gains[j] + 0.0f, 0.0f + new_gains[j]);
        return;
    }
    for (int j = 0; j < 3; ++j)
        ramps.add (old_channels[j], old_gains[j], 0.0f);
    for (int j = 0; j < 3; ++j)
        ramps.add (new_channels[j], 0.0f, new_gains[j]);
}

void VBAP_mixer::fade_to_silence (Gain_ramps& ramps, Source_runtime_state& state)
{
    fade_out (ramps, state);
    state.vertex_indices = {-1, -1, -1};
    state.gains = {};
}

unsigned VBAP_mixer::getSpeakerChannelForVertex (int vertex)
{
    // A speaker index outside the processed speakers, a speaker channel the output
    // map does not know, or one without a device output, is skipped without an
    // assertion: this runs on the audio thread, which never logs.
    const auto& speakers = processed_speakers.speakers;
    if (vertex < 0 || static_cast<std::size_t> (vertex) >= speakers.size())
        return no_device_output;
    return mark_addressed (device_channel_of (speakers[static_cast<std::size_t> (vertex)]));
}

bool VBAP_mixer::find_tri_for_source (const Vec3f& position,
                                      Source_runtime_state& state,
                                      const Matrix44f& matrix,
                                      triangulation::Triangle& triangle,
                                      Vec3f& weights,
                                      const Vec3f& listener) const
{
    if (!find_triangle (position, state, matrix, weights, listener))
        return false;
    triangle = processed_speakers.triangles[static_cast<std::size_t> (state.triangle_index)];
    return true;
}

bool VBAP_mixer::find_triangle (const Vec3f& position,
                                Source_runtime_state& state,
                                const Matrix44f& matrix,
                                Vec3f& weights,
                                const Vec3f& listener) const
{
    const auto& triangles = processed_speakers.triangles;
    const auto previous = state.triangle_index;
    const bool had_triangle = previous >= 0 && static_cast<std::size_t> (previous) < triangles.size();
    auto& last = state.last_search;
    if (last.valid && had_triangle && last.position == position && last.listener == listener && last.matrix == matrix)
    {
        weights = last.weights;
        return true;
    }
    last.valid = false;

    Vec3f direction = math::transform_direction (matrix, position);
    // A source at the listener has no direction: render it straight ahead.
    if (glm::length (direction - listener) < 0.01f)
        direction = listener + Vec3f (0.0f, 0.0f, -1.0f);

    // From far out beyond the source, back towards the listener: the ray enters the
    // shell through the triangle on the source's side.
    const Rayf ray{direction + 1024.0f * (direction - listener), listener - direction};
    const auto hit = [&] (std::size_t index)
    {
        if (!hits_triangle (index, ray, weights))
            return false;
        state.triangle_index = static_cast<std::int64_t> (index);
        last = {position, matrix, listener, weights, true};
        return true;
    };

    // The previous triangle and its neighbours first, then all of them.
    if (had_triangle)
    {
        const auto index = static_cast<std::size_t> (previous);
        if (hit (index))
            return true;
        if (index + 1 < neighbour_start.size())
            for (std::size_t n = neighbour_start[index]; n < neighbour_start[index + 1]; ++n)
                if (hit (neighbours[n]))
                    return true;
    }
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (hit (i))
            return true;
    return false;
}

bool VBAP_mixer::does_intersect (const triangulation::Triangle& triangle, const Rayf& ray, Vec3f& weights) const
{
    return intersect (make_ray_target (triangle), ray, weights);
}

bool VBAP_mixer::hits_triangle (std::size_t index, const Rayf& ray, Vec3f& weights) const
{
    if (ray_targets.size() != processed_speakers.triangles.size())
        return does_intersect (processed_speakers.triangles[index], ray, weights);
    return intersect (ray_targets[index], ray, weights);
}

VBAP_mixer::Ray_target VBAP_mixer::make_ray_target (const triangulation::Triangle& triangle) noexcept
{
    // Corner after corner, each pushed out from the centroid of the corners as
    // they are at that moment.
    const auto& [p, q, s] = triangle.vertices;
    const Vec3f p1 = pushed_out (p, (p + q + s) / 3.0f);
    const Vec3f q1 = pushed_out (q, (p1 + q + s) / 3.0f);
    const Vec3f s1 = pushed_out (s, (p1 + q1 + s) / 3.0f);
    return {p1, q1 - p1, s1 - p1, triangle.normal};
}

bool VBAP_mixer::intersect (const Ray_target& target, const Rayf& ray, Vec3f& weights) noexcept
{
    // A triangle facing away from the ray is never hit; this one product settles
    // half of the triangles of a shell. The margin leaves grazing rays to the
    // full test below; a triangle facing the ray needs no length for it.
    const float facing = glm::dot (target.normal, ray.direction);
    if (facing > 0.0f && facing > 1e-3f * glm::length (ray.direction))
        return false;

    // Moller-Trumbore without the absolute value of the determinant: a triangle
    // seen from its back never hits. Comparisons are written so that NaN misses.
    const Vec3f pv = glm::cross (ray.direction, target.edge2);
    const float det = glm::dot (target.edge1, pv);
    if (!(det >= 0.00001f))
        return false;

    const Vec3f tv = ray.origin - target.corner;
    float u = glm::dot (tv, pv);
    if (!(u >= 0.0f && u <= det))
        return false;
    const Vec3f qv = glm::cross (tv, target.edge1);
    float v = glm::dot (ray.direction, qv);
    if (!(v >= 0.0f && u + v <= det))
        return false;
    const float t = glm::dot (target.edge2, qv) / det;
    if (!(t >= 0.0f))
        return false;

    u /= det;
    v /= det;
    weights = {std::clamp (1.0f - u - v, 0.0f, 1.0f), std::clamp (u, 0.0f, 1.0f), std::clamp (v, 0.0f, 1.0f)};
    return true;
}

float VBAP_mixer::speaker_gain (int vertex, float t) const
{
    const auto& speakers = processed_speakers.speakers;
    if (vertex < 0 || static_cast<std::size_t> (vertex) >= speakers.size())
    {
        jassertfalse; // a speaker index outside the processed speakers
        return 0.0f;
    }
    const auto& speaker = speakers[static_cast<std::size_t> (vertex)];
    return static_cast<float> (static_cast<double> (panning_law (t)) * distance_ratio (speaker) * speaker.gain);
}
} // namespace zk
