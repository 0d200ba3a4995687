#pragma once

#include <bitset>
#include <memory>

#include <gen-cpp/orvane_types.h>

#include "DSP/Renderer/Binaural_renderer.h"

namespace zk
{
class Level_analyzer;
}

// What the recorder needs of the processor that feeds it.
class Exporter_host
{
public:
    static constexpr std::size_t max_channels = 256;

    virtual ~Exporter_host() = default;

    // The meters of the device inputs and of the rendered outputs: an input channel is active
    // while a live source uses it, an output channel while the speaker setup does. Null when
    // the processor keeps no such meter. Read on the message thread.
    virtual const zk::Level_analyzer* recorded_input_levels() const = 0;
    virtual const zk::Level_analyzer* recorded_output_levels() const = 0;

    // The HRTF settings of the current speaker setup, for the recorder's own binaural renderer.
    virtual zk::orvane::model::HRTFSettings recorded_hrtf_settings() const = 0;
    virtual double recorded_sample_rate() const = 0;

    // A binaural renderer for blocks of up to block_size samples; may throw or return null.
    // Called when the audio device starts, never on the audio thread.
    virtual std::unique_ptr<zk::Binaural_renderer>
    make_binaural_renderer (const zk::orvane::model::HRTFSettings& settings, double sample_rate, int block_size) = 0;

    // The input channels the playlist player's sources play on: they carry no recorded
    // signal (the player adds its audio after the recorder is fed) and come and go with
    // playback, so object-based takes leave them out. Any thread, the audio thread included.
    virtual std::bitset<max_channels> player_source_channels() const noexcept = 0;
};
