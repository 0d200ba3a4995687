#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace convolver_test
{
inline std::vector<float> random_samples (size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> samples (count);
    for (auto& sample : samples)
        sample = distribution (generator);
    return samples;
}

inline juce::AudioBuffer<float> to_buffer (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels[0].size()));
    for (size_t channel = 0; channel < channels.size(); ++channel)
        std::copy (
            channels[channel].begin(), channels[channel].end(), buffer.getWritePointer (static_cast<int> (channel)));
    return buffer;
}

// A burst of noise followed by enough silence to hear a whole response.
inline std::vector<float> burst_then_silence_like (size_t burst, size_t total, unsigned seed = 5)
{
    auto signal = random_samples (burst, seed);
    signal.resize (total, 0.0f);
    return signal;
}

// First `length` samples of x * h, in double precision.
inline std::vector<double> direct_convolution (const std::vector<float>& x, const std::vector<double>& h, size_t length)
{
    std::vector<double> y (length, 0.0);
    for (size_t i = 0; i < x.size() && i < length; ++i)
    {
        if (x[i] == 0.0f)
            continue;
        const size_t end = std::min (h.size(), length - i);
        for (size_t j = 0; j < end; ++j)
            y[i + j] += static_cast<double> (x[i]) * h[j];
    }
    return y;
}

// A same-rate response as the convolver uses it: divided by the root sum of squares.
inline std::vector<double> normalised (const std::vector<float>& ir)
{
    double squares = 0.0;
    for (const float sample : ir)
        squares += static_cast<double> (sample) * sample;
    std::vector<double> result (ir.begin(), ir.end());
    for (auto& sample : result)
        sample /= std::sqrt (squares);
    return result;
}

inline double peak (const std::vector<double>& samples)
{
    double result = 0.0;
    for (const double sample : samples)
        result = std::max (result, std::abs (sample));
    return result;
}

// Largest difference between output[i + lag] and expected[i], over the output's length.
inline double worst_error (const std::vector<float>& output, const std::vector<double>& expected, size_t lag)
{
    double worst = 0.0;
    for (size_t i = 0; i < output.size(); ++i)
    {
        const double wanted = i >= lag && i - lag < expected.size() ? expected[i - lag] : 0.0;
        worst = std::max (worst, std::abs (static_cast<double> (output[i]) - wanted));
    }
    return worst;
}
} // namespace convolver_test
