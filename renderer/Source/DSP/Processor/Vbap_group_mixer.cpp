#include "Vbap_group_mixer.h"

#include <algorithm>
#include <cstddef>

#include "DSP/HRTF/Binaural_renderer_host.h"

namespace
{
// Room for every grid the settings can ask for, with a margin for poles.
std::size_t virtual_capacity (const zk::orvane::model::HRTFSettings& settings)
{
    const auto azimuths = static_cast<std::size_t> (std::clamp (settings.num_azimuths, 1, 360));
    const auto elevations = static_cast<std::size_t> (std::clamp (settings.num_elevations, 1, 180));
    return 2 * azimuths * elevations + 16;
}

// Longer than any name the binaural renderer gives its virtual speakers; a longer one
// would be shown cut rather than allocate on the audio thread.
constexpr std::size_t virtual_name_capacity = 64;
} // namespace

Vbap_group_mixer::Vbap_group_mixer (zk::Binaural_renderer_factory make_binaural_renderer)
    : mixer (std::move (make_binaural_renderer))
{
}

void Vbap_group_mixer::configure (const std::vector<Speaker>& speakers,
                                  const std::vector<unsigned>& map,
                                  double attenuation_factor,
                                  float sample_rate,
                                  const zk::orvane::model::HRTFSettings& hrtf_settings)
{
    mixer.set_speakers (speakers, map, true);
    mixer.attenuation_factor = attenuation_factor;
    mixer.sample_rate = sample_rate;
    mixer.hrtf_settings = hrtf_settings;

    const std::lock_guard<std::mutex> guard (display_lock);
    given = speakers;
    // Every string the audio thread will copy into exists now, with room for its name.
    virtual_layout.resize (virtual_capacity (hrtf_settings));
    for (auto& speaker : virtual_layout)
        speaker.name.reserve (virtual_name_capacity);
    virtual_count = 0;
    has_virtual_layout = false;
    published_for = nullptr;
}

std::size_t Vbap_group_mixer::given_speaker_count() const
{
    return mixer.processed_speakers.input_speakers.size();
}

Vec3f Vbap_group_mixer::center() const
{
    return mixer.processed_speakers.center;
}

const zk::HRTF_mixer* Vbap_group_mixer::current_binaural_renderer() const
{
    const auto* renderer = mixer.hrtf_mixer.get();
    if (const auto* host = dynamic_cast<const zk::Binaural_renderer_host*> (renderer))
        return host->current_renderer();
    return dynamic_cast<const zk::HRTF_mixer*> (renderer);
}

bool Vbap_group_mixer::binaural_listener (Vec3f& listener) const
{
    const auto* renderer = current_binaural_renderer();
    if (renderer == nullptr)
        return false;
    listener = renderer->listener_position;
    return true;
}

void Vbap_group_mixer::render (const juce::AudioBuffer<float>& in,
                               juce::AudioBuffer<float>& out,
                               const Group_block& block) noexcept
{
    try
    {
        mixer.processBlock (in,
                            out,
                            block.sources,
                            block.global_transform,
                            block.source_to_room,
                            block.listener,
                            block.gain,
                            block.binaural);
    }
    catch (...)
    {
        // Nothing may leave the audio thread; this block of this group stays silent.
    }
    if (block.binaural)
        publish_virtual_speakers();
}

void Vbap_group_mixer::publish_virtual_speakers() noexcept
{
    const auto* renderer = current_binaural_renderer();
    if (renderer == nullptr || renderer == published_for)
        return;
    // A view is copying the last layout: try again next block.
    if (!display_lock.try_lock())
        return;
    const auto& speakers = renderer->virtual_speakers();
    if (speakers.size() <= virtual_layout.size())
    {
        // Into the storage made by configure: no string grows past its reserved room.
        for (std::size_t i = 0; i < speakers.size(); ++i)
        {
            const auto& from = speakers[i];
            auto& to = virtual_layout[i];
            to.name.assign (from.name, 0, std::min (from.name.size(), to.name.capacity()));
            to.position = from.position;
            to.gain = from.gain;
            to.output_channel = from.output_channel;
            to.extrude_to_bottom = from.extrude_to_bottom;
            to.__isset = from.__isset;
        }
        virtual_count = speakers.size();
        has_virtual_layout = true;
    }
    published_for = renderer;
    display_lock.unlock();
}

std::vector<Group_mixer::Speaker> Vbap_group_mixer::displayed_speakers() const
{
    const std::lock_guard<std::mutex> guard (display_lock);
    if (!has_virtual_layout)
        return given;
    return {virtual_layout.begin(), virtual_layout.begin() + static_cast<std::ptrdiff_t> (virtual_count)};
}

std::unique_ptr<Group_mixer> Vbap_group_mixer_factory::make_mixer()
{
    return std::make_unique<Vbap_group_mixer> (zk::Binaural_renderer_host::prebuilt_factory());
}
