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
        if (!is_active (i))
            continue;
        last = i;
        if (i < measured)
            peaks[i] = block_peak (buffer.getReadPointer (static_cast<int> (i)), num_samples);
    }

    // The levels are smoothed in local copies, so the vector operations never touch what
    // the views read; each channel is then published with one store.
    const auto count = last + 1;
    std::array<float, max_channels> fast{}, slow{};
    for (std::size_t i = 0; i < count; ++i)
    {
        fast[i] = fast_level (i);
        slow[i] = slow_level (i);
    }
    const float blocks_per_second = sample_rate / static_cast<float> (num_samples);
    const float cf = fast_coefficient (blocks_per_second);
    const float cs = slow_coefficient (blocks_per_second);
    const auto length = static_cast<int> (count);
    juce::FloatVectorOperations::multiply (fast.data(), cf, length);
    juce::FloatVectorOperations::addWithMultiply (fast.data(), peaks.data(), 1.0f - cf, length);
    juce::FloatVectorOperations::multiply (slow.data(), cs, length);
    juce::FloatVectorOperations::addWithMultiply (slow.data(), peaks.data(), 1.0f - cs, length);

    // Inactive channels below the highest active one decay too; their peaks are 0.
    for (std::size_t i = 0; i < count; ++i)
    {
        fast_levels[i].store (std::max (fast[i], peaks[i]), std::memory_order_relaxed);
        slow_levels[i].store (std::max (slow[i], peaks[i]), std::memory_order_relaxed);
        if (peaks[i] >= 1.0f)
            clipped[i].store (true, std::memory_order_relaxed);
    }
}

void Level_analyzer::set_label (std::size_t channel, const std::string& label)
{
    if (channel >= max_channels)
        return;

    const auto before = channel_hash (channel);
    auto& field = labels[channel];
    field = State::emptyLabel();
    active[channel].store (true, std::memory_order_relaxed);
    std::memcpy (field.data(), label.data(), utf8_prefix_length (label, label_size - 1));
    label_fingerprint ^= before ^ channel_hash (channel);
}

void Level_analyzer::clear_label (std::size_t channel)
{
    if (channel >= max_channels)
        return;

    const auto before = channel_hash (channel);
    labels[channel] = State::emptyLabel();
    active[channel].store (false, std::memory_order_relaxed);
    label_fingerprint ^= before ^ channel_hash (channel);
}

std::uint64_t Level_analyzer::channel_hash (std::size_t channel) const noexcept
{
    constexpr std::uint64_t golden = 0x9e3779b9u;
    const auto position = (static_cast<std::uint64_t> (channel) << 6) + (static_cast<std::uint64_t> (channel) >> 2);
    if (!is_active (channel))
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
