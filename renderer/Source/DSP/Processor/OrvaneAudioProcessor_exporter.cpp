/*
 * Gives the recorder what it needs from the processor: the HRTF settings of the stored setup, a
 * newly built binaural renderer and the channels the player has published.
 */
#include "OrvaneAudioProcessor.h"

#include "DSP/HRTF/HRTF_mixer.h"
#include "DSP/HRTF/model/HRTFDatabase.h"

zk::orvane::model::HRTFSettings OrvaneAudioProcessor::recorded_hrtf_settings() const
{
    return speaker_setup.hrtf_settings;
}

std::unique_ptr<zk::Binaural_renderer> OrvaneAudioProcessor::make_binaural_renderer (
    const zk::orvane::model::HRTFSettings& settings, double sample_rate, int block_size)
{
    // A device without inputs asks for one channel, not zero.
    return std::make_unique<zk::HRTF_mixer> (
        settings, sample_rate, block_size, std::max (getTotalNumInputChannels(), 1), *HRTFDatabase::getInstance());
}

std::bitset<Exporter_host::max_channels> OrvaneAudioProcessor::player_source_channels() const noexcept
{
    return player.player.published_channels();
}
