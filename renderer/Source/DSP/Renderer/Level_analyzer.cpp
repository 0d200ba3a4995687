#include "Level_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk
{
namespace
{
    constexpr float fast_release_seconds = 0.3f;
    constexpr float slow_release_seconds = 1.5f;

    // The one-pole coefficient of a release time: the product in single precision,
    // the exponential in double.
    float release_coefficient (float release_seconds, float blocks_per_second) noexcept
    {
        const float blocks = release_seconds * blocks_per_second;
        return static_cast<float> (std::exp (-1.0 / static_cast<double> (blocks)));
    }

    // The longest prefix of `text` of at most `max_bytes` bytes that does not end
    // inside a UTF-8 sequence.
    std::size_t utf8_prefix_length (const std::string& text, std::size_t max_bytes) noexcept
    {
        if (text.size() <= max_bytes)
            return text.size();

        auto length = max_bytes;
        // Continuation bytes are 10xxxxxx: back up to the lead byte of the character
        // that the cut would split, and cut before it.
        while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xC0u) == 0x80u)
            --length;
        return length;
    }

    // The peak magnitude of one channel of the block. A non-finite sample counts as
    // full scale so that it shows as a clip and never reaches the smoothed levels.
    float block_peak (const float* samples, int num_samples) noexcept
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, num_samples);
        const float peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        return std::isfinite (peak) ? peak : 1.0f;
    }
} // namespace

const Level_analyzer::State::Label& Level_analyzer::State::emptyLabel()
{
    static const Label empty{};
    return empty;
}

Level_analyzer::Level_analyzer()
{
    labels.fill (State::emptyLabel());
}

float Level_analyzer::fast_coefficient (float blocks_per_second) noexcept
{
    return release_coefficient (fast_release_seconds, blocks_per_second);
}

float Level_analyzer::slow_coefficient (float blocks_per_second) noexcept
{
    return release_coefficient (slow_release_seconds, blocks_per_second);
}

void Level_analyzer::process (const juce::AudioBuffer<float>& buffer, int num_channels) noexcept
{
    const int num_samples = buffer.getNumSamples();
    if (num_samples <= 0 || !(sample_rate > 0.0f) || !std::isfinite (sample_rate))
        return;

    const auto n = static_cast<std::size_t> (std::clamp (num_channels, 0, static_cast<int> (max_channels)));
    const auto measured = std::min (n, static_cast<std::size_t> (std::max (buffer.getNumChannels(), 0)));

    std::array<float, max_channels> peaks{};
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (!active[i])
            continue;
        last = i;
        if (i < measured)
            peaks[i] = block_peak (buffer.getReadPointer (static_cast<int> (i)), num_samples);
    }

    const float blocks_per_second = sample_rate / static_cast<float> (num_samples);
    const float cf = fast_coefficient (blocks_per_second);
    const float cs = slow_coefficient (blocks_per_second);
    const auto count = static_cast<int> (last + 1);
    juce::FloatVectorOperations::multiply (fast_levels.data(), cf, count);
    juce::FloatVectorOperations::addWithMultiply (fast_levels.data(), peaks.data(), 1.0f - cf, count);
    juce::FloatVectorOperations::multiply (slow_levels.data(), cs, count);
    juce::FloatVectorOperations::addWithMultiply (slow_levels.data(), peaks.data(), 1.0f - cs, count);

    for (std::size_t i = 0; i <= last; ++i)
    {
        if (!active[i])
            continue;
        fast_levels[i] = std::max (fast_levels[i], peaks[i]);
        slow_levels[i] = std::max (slow_levels[i], peaks[i]);
        if (peaks[i] >= 1.0f)
            clipped[i] = true;
    }
}

void Level_analyzer::set_label (std::size_t channel, const std::string& label)
{
    if (channel >= max_channels)
        return;

    const auto before = channel_hash (channel);
    auto& field = labels[channel];
    field = State::emptyLabel();
    active[channel] = true;
    std::memcpy (field.data(), label.data(), utf8_prefix_length (label, label_size - 1));
    label_fingerprint ^= before ^ channel_hash (channel);
}

void Level_analyzer::clear_label (std::size_t channel)
{
    if (channel >= max_channels)
        return;

    const auto before = channel_hash (channel);
    labels[channel] = State::emptyLabel();
    active[channel] = false;
    label_fingerprint ^= before ^ channel_hash (channel);
}

std::uint64_t Level_analyzer::channel_hash (std::size_t channel) const noexcept
{
    constexpr std::uint64_t golden = 0x9e3779b9u;
    const auto position = (static_cast<std::uint64_t> (channel) << 6) + (static_cast<std::uint64_t> (channel) >> 2);
    if (!active[channel])
        return 0xa6fa47c7f69cd866u + position;

    std::uint64_t h = 0;
    for (const char byte : labels[channel])
    {
        // Bytes count as signed chars, sign-extended, so that views on any platform
        // agree on the value.
        const auto value = static_cast<std::uint64_t> (static_cast<std::int64_t> (static_cast<signed char> (byte)));
        h ^= value + golden + (h << 6) + (h >> 2);
    }
    return h + golden + position;
}
} // namespace zk
