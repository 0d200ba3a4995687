#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <juce_audio_basics/juce_audio_basics.h>

namespace zk
{
// The model behind the level meters of up to 256 input or output channels: a label,
// a colour and an active flag per channel, two peak levels that rise at once and
// fall with release times of 0.3 s and 1.5 s, and a clip indicator.
//
// `process` runs on the audio thread and never allocates or locks; labels and colours
// are written from the message thread. Levels and the clip and active flags are relaxed
// atomics, so the meter views read them while a block is measured; a view may see one
// channel a block older than the next, never a torn value. Views notice label changes by
// comparing `label_fingerprint` with the value they saw last.
class Level_analyzer
{
public:
    static constexpr std::size_t max_channels = 256;
    static constexpr std::size_t label_size = 128;

    struct State
    {
        // Label text, zero-filled behind it. A label of label_size bytes would carry
        // no terminating zero, so readers bound their reads by label_size.
        using Label = std::array<char, label_size>;

        // The all-zero label every channel starts with.
        static const Label& emptyLabel();
    };

    float sample_rate = 44100.0f;
    // Set when a block peak of the channel reached 1.0; only the views clear it.
    std::array<std::atomic<bool>, max_channels> clipped{};
    // The channel has a label and is shown.
    std::array<std::atomic<bool>, max_channels> active{};
    // Meter colour per channel as 0xAARRGGBB (an opaque source colour, or 0 for
    // transparent black), ready for juce::Colour in the views.
    std::array<std::uint32_t, max_channels> colours{};
    std::array<std::atomic<float>, max_channels> fast_levels{};
    std::array<std::atomic<float>, max_channels> slow_levels{};
    std::array<State::Label, max_channels> labels;
    // Changes whenever a label or an active flag changes; only changes carry meaning.
    std::uint64_t label_fingerprint = 0;

    Level_analyzer();

    // Measures one block of the first `num_channels` channels of `buffer`.
    void process (const juce::AudioBuffer<float>& buffer, int num_channels) noexcept;

    // Names a channel and activates it. A label longer than label_size - 1 bytes is
    // cut at a UTF-8 character boundary so that it keeps a terminating zero.
    // Channels above 255 are ignored.
    void set_label (std::size_t channel, const std::string& label);

    // Empties a channel's label and deactivates it. Channels above 255 are ignored.
    void clear_label (std::size_t channel);

    // What the views read and clear, without ordering against other channels.
    bool is_active (std::size_t channel) const noexcept { return active[channel].load (std::memory_order_relaxed); }
    bool is_clipped (std::size_t channel) const noexcept { return clipped[channel].load (std::memory_order_relaxed); }
    float fast_level (std::size_t channel) const noexcept
    {
        return fast_levels[channel].load (std::memory_order_relaxed);
    }
    float slow_level (std::size_t channel) const noexcept
    {
        return slow_levels[channel].load (std::memory_order_relaxed);
    }
    void clear_clips() noexcept
    {
        for (auto& flag : clipped)
            flag.store (false, std::memory_order_relaxed);
    }

    // The smoothing coefficients for a block rate in blocks per second.
    static float fast_coefficient (float blocks_per_second) noexcept;
    static float slow_coefficient (float blocks_per_second) noexcept;

private:
    std::uint64_t channel_hash (std::size_t channel) const noexcept;
};
} // namespace zk
