/*
 * Supplies the input for the binaural tests and the measurements that judge the output. Sources
 * and seeded noise go in, a helper cuts long input into calls of a fixed size, and energy, band,
 * lag and finiteness checks read the result. The functions are inline and keep no state between
 * calls, so equal arguments give equal results.
 */
#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace orvn::test
{
// Source i reads channel i, and all of them share one position.
inline std::vector<zk::orvane::model::Source> make_sources (int count, double x = 0.0, double y = 0.0, double z = -1.0)
{
    std::vector<zk::orvane::model::Source> sources (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        auto& source = sources[static_cast<size_t> (i)];
        source.channel = i;
        source.position.x = x;
        source.position.y = y;
        source.position.z = z;
    }
    return sources;
}

// Uniform white noise, the same for a seed.
inline juce::AudioBuffer<float> make_noise (int channels, int samples, int seed = 1)
{
    // One generator fills channel after channel, so channels differ from each other, and another
    // sample count changes the noise of all but the first.
    juce::Random random (seed);
    juce::AudioBuffer<float> noise (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return noise;
}

// Feeds `input` in calls of block_size samples to render (in, out) and collects the two output channels.
inline juce::AudioBuffer<float>
render_in_blocks (const juce::AudioBuffer<float>& input,
                  int block_size,
                  const std::function<void (const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&)>& render)
{
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> result (2, total);
    result.clear();
    juce::AudioBuffer<float> in (input.getNumChannels(), block_size);
    juce::AudioBuffer<float> out (2, block_size);
    // Only whole blocks are rendered; the rest of the result stays zero. For 1000 samples in
    // blocks of 256, three calls fill 768 and the last 232 are silent.
    for (int start = 0; start + block_size <= total; start += block_size)
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            in.copyFrom (c, 0, input, c, start, block_size);
        out.clear();
        render (in, out);
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, start, out, c, 0, block_size);
    }
    return result;
}

// Energy of the first `count` samples (a power of two) between the two frequencies.
inline double band_energy (const float* samples, int count, double sample_rate, double low_hz, double high_hz)
{
    const int order = juce::roundToInt (std::log2 (count));
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform needs room for twice the transform size.
    std::vector<float> data (static_cast<size_t> (2 * count), 0.0f);
    // A Hann window keeps a strong band from leaking into the others.
    for (int n = 0; n < count; ++n)
        data[static_cast<size_t> (n)] = samples[n] * static_cast<float> (0.5 - 0.5 * std::cos (2.0 * M_PI * n / count));
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    double energy = 0.0;
    // Bin k lies at k * sample_rate / count. With 4096 samples at 48 kHz, 1000 to 2000 Hz covers
    // bins 86 to 170; rounding inwards leaves out bins beyond either limit.
    const int first = static_cast<int> (std::ceil (low_hz * count / sample_rate));
    const int last = std::min (static_cast<int> (std::floor (high_hz * count / sample_rate)), count / 2);
    for (int k = first; k <= last; ++k)
        energy += static_cast<double> (data[static_cast<size_t> (k)]) * data[static_cast<size_t> (k)];
    return energy;
}

// A sum and not a mean, so compare only equal counts.
inline double energy (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return sum;
}

// The lag (in samples) by which b trails a: the peak of their cross-correlation.
inline int lag_of (const float* a, const float* b, int count, int max_lag)
{
    int best = 0;
    double best_value = -1.0e300;
    for (int lag = -max_lag; lag <= max_lag; ++lag)
    {
        double sum = 0.0;
        // Starts at -lag for negative lags so that b is never read before its first sample. A
        // pulse at 100 in a and 112 in b gives a lag of 12.
        for (int n = std::max (0, -lag); n < count && n + lag < count; ++n)
            sum += static_cast<double> (a[n]) * b[n + lag];
        // On a tie the earlier, more negative lag wins, so silent input returns -max_lag and not
        // 0.
        if (sum > best_value)
        {
            best_value = sum;
            best = lag;
        }
    }
    return best;
}

// True for an empty buffer.
inline bool all_finite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace orvn::test
