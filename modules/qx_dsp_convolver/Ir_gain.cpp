/*
 * Computes a level correction factor for an impulse response and formats such a factor as text.
 * ir_gain sums the magnitudes of the given and the resampled response, takes the loudest output's
 * energy from the given one, and combines the three into one factor. ir_gain_text stands apart and
 * turns a factor into decibels.
 */
#include "Ir_gain.h"

#include <cmath>
#include <vector>

namespace qx::dsp
{
namespace
{
    double absolute_sum (const juce::AudioBuffer<float>& buffer)
    {
        double sum = 0.0;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += std::abs (samples[i]);
        }
        return sum;
    }

    // Largest root-sum-of-squares over the channels folded (ch mod channel_count) by absolute value.
    double peak_channel_energy (const juce::AudioBuffer<float>& ir, int channel_count)
    {
        const auto length = static_cast<size_t> (ir.getNumSamples());
        std::vector<std::vector<double>> fold (static_cast<size_t> (channel_count), std::vector<double> (length, 0.0));
        for (int channel = 0; channel < ir.getNumChannels(); ++channel)
        {
            // With 4 response channels and 2 outputs, channels 0 and 2 share the first row, 1 and
            // 3 the second. Adding magnitudes keeps opposite signs from cancelling.
            auto& target = fold[static_cast<size_t> (channel % channel_count)];
            const float* samples = ir.getReadPointer (channel);
            for (size_t i = 0; i < length; ++i)
                target[i] += std::abs (samples[i]);
        }
        double peak = 0.0;
        for (const auto& channel : fold)
        {
            double squares = 0.0;
            for (const double sample : channel)
                squares += sample * sample;
            peak = std::max (peak, std::sqrt (squares));
        }
        return peak;
    }
} // namespace

float ir_gain (const juce::AudioBuffer<float>& given, const juce::AudioBuffer<float>& resampled, int channel_count)
{
    const double given_sum = absolute_sum (given);
    const double resampled_sum = absolute_sum (resampled);
    // The negated comparisons also catch a NaN sum, and a channel_count below 1 must leave here
    // because it is a divisor in the folding.
    if (!(resampled_sum > 0.0) || !(given_sum > 0.0) || channel_count < 1)
        return 0.0f;
    const double energy = peak_channel_energy (given, channel_count);
    const double inverse = energy > 0.0 ? 1.0 / energy : 1.0;
    // Sums of 4 given and 8 resampled with an energy of 2 yield 4 / 8 * 0.5 = 0.25.
    const double gain = given_sum / resampled_sum * inverse;
    return std::isfinite (gain) ? static_cast<float> (gain) : 0.0f;
}

juce::String ir_gain_text (float gain)
{
    // The test keeps zero and negative gains away from log10; they read as the floor.
    const float decibels = gain > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    return "IR Gain: " + juce::Decibels::toString (decibels, 2, -100.0f);
}
} // namespace qx::dsp
