#pragma once

#include <mutex>

#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "Group_mixer.h"

// The panning mixer of one speaker group, with its binaural renderer for headphones.
// The virtual speakers of a binaural renderer are copied out on the audio thread, into
// speakers and name strings made when the group is configured, whenever a new renderer
// takes over, so the views never touch a renderer that the audio side may replace.
class Vbap_group_mixer : public Group_mixer
{
public:
    explicit Vbap_group_mixer (zk::Binaural_renderer_factory make_binaural_renderer);

    void configure (const std::vector<Speaker>& speakers,
                    const std::vector<unsigned>& map,
                    double attenuation_factor,
                    float sample_rate,
                    const zk::orvane::model::HRTFSettings& hrtf_settings) override;

    std::size_t given_speaker_count() const override;
    Vec3f center() const override;
    bool binaural_listener (Vec3f& listener) const override;

    void render (const juce::AudioBuffer<float>& in,
                 juce::AudioBuffer<float>& out,
                 const Group_block& block) noexcept override;

    std::vector<Speaker> displayed_speakers() const override;

    zk::VBAP_mixer mixer;

private:
    const zk::HRTF_mixer* current_binaural_renderer() const;
    void publish_virtual_speakers() noexcept;

    mutable std::mutex display_lock;
    std::vector<Speaker> given;
    std::vector<Speaker> virtual_layout;
    std::size_t virtual_count = 0;
    bool has_virtual_layout = false;
    const zk::HRTF_mixer* published_for = nullptr;
};

class Vbap_group_mixer_factory : public Group_mixer_factory
{
public:
    std::unique_ptr<Group_mixer> make_mixer() override;
};
