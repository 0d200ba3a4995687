/*
 * Turns a speaker setup and the shape of a device into one complete Render_configuration, and can
 * work out panning layouts ahead of that. The build refuses invalid values first, then copies the
 * setup and reads only that copy, so all parts agree on it. The channel map comes next because the
 * mixers, crossovers and direct routes take it. A throw at any step frees the partly built
 * configuration through its unique_ptr.
 */
#include "Render_configuration.h"

#include <stdexcept>

#include "Output_channel_map.h"
#include "orvn_geometry/Speaker_post_processing.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_geometry/Speaker_setup_validation.h"

namespace model = zk::orvane::model;

namespace
{
// A setup from a file or a peer may hold any number: one no stage can work with is refused
// before a channel number sizes a table or a NaN reaches a filter.
void refuse_invalid_values (const model::Speaker_setup& setup)
{
    const auto errors = model::find_invalid_setup_values (setup);
    if (errors.empty())
        return;
    std::string reason;
    for (const auto& error : errors)
        reason += error;
    // Only whitespace at the end of the joined text is trimmed; the messages themselves run
    // together without an added separator.
    throw std::invalid_argument (juce::String (reason).trimEnd().toStdString());
}
} // namespace

void prepare_speaker_layouts (const model::Speaker_setup& setup)
{
    for (const auto type : {model::Speaker_type::SPEAKER, model::Speaker_type::SUB})
    {
        const auto group = static_cast<std::size_t> (type);
        // A missing or empty group is skipped here, whereas the build throws through at() when
        // either of these groups is missing.
        if (group < setup.groups.size() && !setup.groups[group].speakers.empty())
            model::post_process_speakers (setup.groups[group].speakers, true);
    }
}

Too_few_outputs::Too_few_outputs (std::size_t needed_, int present_)
    : std::invalid_argument (
          juce::translate ("Not enough output channels. Please chose another device.").toStdString()),
      needed (needed_), present (present_)
{
}

std::unique_ptr<Render_configuration> build_render_configuration (const Render_configuration_inputs& in)
{
    refuse_invalid_values (*in.setup);
    auto config = std::make_unique<Render_configuration>();
    config->setup = *in.setup;
    config->num_inputs = in.num_inputs;
    config->num_outputs = in.num_outputs;
    config->max_block_size = in.max_block_size;
    config->sample_rate = in.sample_rate;

    const auto& setup = config->setup;
    const auto& speakers = setup.groups.at (static_cast<std::size_t> (model::Speaker_type::SPEAKER));
    const auto& subs = setup.groups.at (static_cast<std::size_t> (model::Speaker_type::SUB));

    // Cast straight to unsigned, a count of -1 would become 4294967295; clamped to 0, it makes the
    // check below throw for a setup that needs any channel.
    config->output_channel_map = make_output_channel_map (setup, static_cast<unsigned> (std::max (in.num_outputs, 0)));
    if (model::get_required_channel_count (setup) > static_cast<std::size_t> (std::max (in.num_outputs, 0)))
        throw Too_few_outputs (model::get_required_channel_count (setup), in.num_outputs);

    const auto sample_rate = static_cast<float> (in.sample_rate);
    config->speaker_mixer = in.mixers->make_mixer();
    config->speaker_mixer->configure (
        speakers.speakers, config->output_channel_map, speakers.attenuation_factor, sample_rate, setup.hrtf_settings);
    config->sub_mixer = in.mixers->make_mixer();
    config->sub_mixer->configure (
        subs.speakers, config->output_channel_map, subs.attenuation_factor, sample_rate, setup.hrtf_settings);

    config->crossovers.rebuild (setup, config->output_channel_map, in.sample_rate, in.num_outputs);

    for (int i = 0; i < in.num_outputs; ++i)
    {
        auto eq = std::make_unique<MasteringEQ::Processor> (MasteringEQ::Processor::Following{}, *in.main_eq);
        eq->setRateAndBufferSizeDetails (in.sample_rate, in.max_block_size);
        // The plain pointer is taken before the move empties eq. It stays valid as output_eqs
        // grows, since that moves the owning pointers and not the processors.
        config->output_eq_processors.push_back (eq.get());
        config->output_eqs.push_back (std::move (eq));
    }

    // The DIRECT group is optional, unlike the other two: without it the route list stays empty.
    if (setup.groups.size() > static_cast<std::size_t> (model::Speaker_type::DIRECT))
        for (const auto& speaker : setup.groups[static_cast<std::size_t> (model::Speaker_type::DIRECT)].speakers)
        {
            bool seen = false;
            for (const auto& route : config->direct_routes)
                seen = seen || route.speaker_channel == speaker.output_channel;
            // Channels 3, 3, -1, 5 give routes for 3 and 5, with the gain of the first 3. A
            // negative channel is dropped before it reaches the map lookup.
            if (seen || speaker.output_channel < 0)
                continue;
            config->direct_routes.push_back ({speaker.output_channel,
                                              map_output_channel (config->output_channel_map, speaker.output_channel),
                                              speaker.gain});
        }

    config->source_to_room = model::get_source_space_to_room_space_matrix (setup);
    config->binaural = model::renders_binaurally (setup);
    return config;
}
