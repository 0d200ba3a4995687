#pragma once

#include <cmath>
#include <vector>

#include "orvn_math/Vec.h"

namespace mixer_test
{
// Positions of count sources spread over the sphere, one frame per block. Moving, they
// turn by one degree a frame over a whole turn (about 190 degrees per second at 256
// samples), so that they keep crossing triangles; still, there is one frame.
inline std::vector<std::vector<Vec3f>> turning_positions (int count, bool moving)
{
    constexpr int frames_per_turn = 360;
    constexpr float turn_per_frame = 6.2831853f / static_cast<float> (frames_per_turn);
    std::vector<std::vector<Vec3f>> frames;
    for (int f = 0; f < (moving ? frames_per_turn : 1); ++f)
    {
        std::vector<Vec3f> positions;
        for (int i = 0; i < count; ++i)
        {
            const float azimuth = turn_per_frame * static_cast<float> (f) + 2.39996f * static_cast<float> (i);
            const float elevation = std::asin (std::fmod (0.618034f * static_cast<float> (i), 1.0f)) * 0.9f;
            positions.emplace_back (std::sin (azimuth) * std::cos (elevation),
                                    std::sin (elevation),
                                    -std::cos (azimuth) * std::cos (elevation));
        }
        frames.push_back (std::move (positions));
    }
    return frames;
}
} // namespace mixer_test
