#pragma once

#include <algorithm>
#include <cmath>

namespace AnalogEQ
{
// Maps the normalised Q (0..1) onto a model's own quantity over a skewed range, in single
// precision and with the same arithmetic as a skewed juce::NormalisableRange, so the value at
// a given knob position is the one the user sees.
struct NormalisedQ
{
    float start;
    float end;
    float skew;

    float map (float normalised) const noexcept
    {
        float proportion = std::clamp (normalised, 0.0f, 1.0f);
        if (proportion > 0.0f)
            proportion = std::exp (std::log (proportion) / skew);
        return start + (end - start) * proportion;
    }
};
} // namespace AnalogEQ
