#pragma once

#include <cmath>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

// A source colour as the opaque ARGB of its meter: each component 0 at or below 0, 255 at
// or above 1, else the nearest integer to 255 x value (ties to even).
inline juce::uint32 meter_colour (const zk::orvane::model::Colour& colour)
{
    const auto component = [] (double v) -> juce::uint32
    {
        const auto f = static_cast<float> (v);
        if (!(f > 0.0f))
            return 0;
        if (f >= 1.0f)
            return 255;
        return static_cast<juce::uint32> (std::nearbyint (f * 255.0f));
    };
    return 0xFF000000u + component (colour.red) * 65536u + component (colour.green) * 256u + component (colour.blue);
}
