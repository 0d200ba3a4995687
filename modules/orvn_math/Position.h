#pragma once

#include <gen-cpp/orvane_types.h>

#include "orvn_math/Vec.h"

namespace zk::math
{
// A scene position as the float vector the renderers compute with.
inline Vec3f to_vec3f (const orvane::model::Position& position)
{
    return {static_cast<float> (position.x), static_cast<float> (position.y), static_cast<float> (position.z)};
}
} // namespace zk::math
