#pragma once

#include <cmath>

#include <gen-cpp/orvane_types.h>

namespace zk::orvane::model
{
// False when a coordinate is NaN or infinite: such a position from a peer or a file
// must not reach the renderers.
inline bool is_finite (const Position& position)
{
    return std::isfinite (position.x) && std::isfinite (position.y) && std::isfinite (position.z);
}
} // namespace zk::orvane::model
