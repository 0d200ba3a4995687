#pragma once

#include <cmath>
#include <cstddef>

namespace AnalogEQ
{
// A band can only be designed from finite inputs and a positive sample rate; otherwise it
// passes the signal.
inline bool usableBandInputs (float frequency, float sampleRate, float q, float gainDb) noexcept
{
    return sampleRate > 0.0f && std::isfinite (sampleRate) && std::isfinite (frequency) && std::isfinite (q) &&
           std::isfinite (gainDb);
}

// Whether band + channel names a main-chain lane of a model with numBands bands.
inline bool bandInModel (int band, int channel, std::size_t numBands) noexcept
{
    return band >= 0 && channel >= 0 && band + channel < static_cast<int> (numBands);
}

// SVF and SKF bands turn unstable above half the sample rate, where their integrator gains
// change sign; their frequency is limited just below it.
constexpr float highestRelativeFrequency = 0.4995f;
} // namespace AnalogEQ
