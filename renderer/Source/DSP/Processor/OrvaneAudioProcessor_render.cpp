/*
 * Renders one audio block. The inputs are copied aside and the buffer is cleared; the player, the
 * two mixers and the direct routes then work from that copy, and crossovers, output meters and
 * mastering EQs follow on the finished mix. The configuration and the sources sit behind locks
 * that the block only tries, while transform, reference point, gain and mute arrive as atomic or
 * published values. The order of the stages decides what the meters and the recorder get.
 */
#include <cmath>

#include "OrvaneAudioProcessor.h"

#include "orvn_model/Source_copy.h"

namespace
{
// The initial reference point (-1000, -1000, -1000) has a length of about 1732, so it counts as
// unset until a nearer one is stored.
constexpr float unset_reference_distance = 250.0f;

// The listener of one group: the binaural renderer's, the single speaker, or the
// reference point when it is set.
Vec3f listener_for (const Group_mixer& mixer, bool binaural, const Vec3f& reference_point)
{
    switch (mixer.given_speaker_count())
    {
    // A pair ignores the reference point: it renders for the origin unless the binaural renderer
    // supplies a listener.
    case 2:
    {
        Vec3f listener{};
        if (binaural && mixer.binaural_listener (listener))
            return listener;
        return Vec3f{};
    }
    case 1:
        return mixer.center();
    default:
        // A length of exactly 250 still counts as set. NaN compares false and so falls back to the
        // centre.
        return glm::length (reference_point) <= unset_reference_distance ? reference_point : mixer.center();
    }
}

// The filtered input of each source that plays on a DIRECT speaker, straight onto that
// speaker's device output (one of the first num_outputs channels of outputs).
void add_direct_outputs (const juce::AudioBuffer<float>& inputs,
                         juce::AudioBuffer<float>& outputs,
                         int num_outputs,
                         const std::vector<zk::orvane::model::Source>& sources,
                         const std::vector<Render_configuration::Direct_route>& routes,
                         float gain) noexcept
{
    const int num_inputs = inputs.getNumChannels();
    for (const auto& source : sources)
    {
        // A negative direct output means the source plays on no DIRECT speaker; a channel beyond
        // the inputs has no samples to add.
        if (source.channel < 0 || source.channel >= num_inputs || source.direct_output_channel < 0)
            continue;
        for (const auto& route : routes)
        {
            if (route.speaker_channel != source.direct_output_channel)
                continue;
            // A NaN gain would spoil everything else on that output, so it adds nothing. The gains
            // multiply: source 0.5, master 2 and route 0.8 add the input at 0.8.
            if (route.output < static_cast<unsigned> (num_outputs) && std::isfinite (source.gain))
                outputs.addFrom (static_cast<int> (route.output),
                                 0,
                                 inputs,
                                 source.channel,
                                 0,
                                 inputs.getNumSamples(),
                                 static_cast<float> (source.gain * gain * route.gain));
            break;
        }
    }
}
} // namespace

Vec3f OrvaneAudioProcessor::get_speaker_listener() const
{
    const juce::ScopedLock lock (render_lock);
    if (config == nullptr || config->speaker_mixer == nullptr)
        return Vec3f{};
    return listener_for (*config->speaker_mixer, config->binaural, reference_point.load());
}

void OrvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals no_denormals;
    // Mute is a gain of zero and not an early return, so player, meters and recorder keep running.
    const float gain = block_mute.load (std::memory_order_relaxed) ? 0.0f : block_gain.load (std::memory_order_relaxed);
    const int num_samples = buffer.getNumSamples();

    // Configuration in progress on another thread: this block is silent rather than waiting.
    const juce::ScopedTryLock lock (render_lock);
    const int num_inputs = getTotalNumInputChannels();
    const int num_outputs = getTotalNumOutputChannels();
    // A configuration fits one channel layout and a largest block. With a maximum of 512, a block
    // of 1024 samples is silenced, since rendering it would need more room than was allocated.
    const bool fits = lock.isLocked() && config != nullptr && config->num_inputs == num_inputs &&
                      config->num_outputs == num_outputs && num_samples <= config->max_block_size &&
                      buffer.getNumChannels() >= std::max (num_inputs, num_outputs) &&
                      input_copy.getNumChannels() == num_inputs;
    if (!fits || !state_loaded.load (std::memory_order_acquire))
    {
        // The buffer still holds the inputs, which would otherwise be heard on the outputs.
        buffer.clear();
        return;
    }
    auto& c = *config;

    // Within the allocated size: no allocation.
    input_copy.setSize (num_inputs, num_samples, false, false, true);
    // Inputs and outputs share one buffer, so the inputs must be saved before it is cleared.
    for (int ch = 0; ch < num_inputs; ++ch)
        input_copy.copyFrom (ch, 0, buffer, ch, 0, num_samples);
    buffer.clear();

    // The sources as of this block; while a writer holds them, last block's copy. Nothing
    // rendering reads a name: the names stay behind, but for the recorder's automation steps.
    if (source_lock.try_lock())
    {
        const bool with_names = exporter.wants_source_names();
        for (std::size_t i = 0; i < sources.size(); ++i)
        {
            zk::orvane::model::copy_all_but_name (sources[i], render_sources[i]);
            if (with_names)
                render_sources[i].name.assign (sources[i].name); // within the reserved room
        }
        source_lock.unlock();
    }

    // Loaded once, so all stages of this block agree even if new values are published meanwhile.
    const auto transform = global_transform.load();
    const auto reference = reference_point.load();

    // Object-based recording comes before the player and the presence EQ are handed the input
    // copy, and while the buffer is still empty.
    if (exporter.record_from() == AudioExporter::OBJECT_BASED)
        exporter.render (input_copy, buffer, render_sources, transform, c.source_to_room, gain);
    player.processBlock (input_copy, buffer);

    input_analyzer->process (input_copy, num_inputs);
    // Comes after the input meters, which so show the unfiltered level, and before the mixers and
    // direct routes, which use the filtered inputs.
    presence_eq.process (input_copy, render_sources, transform, static_cast<float> (c.sample_rate));

    // The listener is worked out per group: with eight speakers and one sub, the speakers follow a
    // set reference point while the sub uses its own centre.
    for (auto* mixer : {c.speaker_mixer.get(), c.sub_mixer.get()})
        mixer->render (input_copy,
                       buffer,
                       Group_block{render_sources,
                                   transform,
                                   c.source_to_room,
                                   listener_for (*mixer, c.binaural, reference),
                                   gain,
                                   c.binaural});

    add_direct_outputs (input_copy, buffer, num_outputs, render_sources, c.direct_routes, gain);

    c.crossovers.process (buffer);
    // Measured after the crossovers but before the mastering EQs, so EQ changes do not show on
    // these meters.
    output_analyzer->process (buffer, num_outputs);

    // The smaller count wins: with eight outputs and six EQs, the last two outputs pass unchanged.
    const auto eq_count = std::min (static_cast<std::size_t> (num_outputs), c.output_eq_processors.size());
    MasteringEQ::Processor::processChannels (
        c.output_eq_processors.data(), buffer.getArrayOfWritePointers(), eq_count, num_samples);

    // The opposite test to the one above; here the recorder is given the mix with the mastering
    // EQs applied.
    if (exporter.record_from() != AudioExporter::OBJECT_BASED)
        exporter.render (input_copy, buffer, render_sources, transform, c.source_to_room, gain);
}
