#pragma once

#include <glm/vec3.hpp>

#include "orvn_math/Vec.h"

namespace zk::math
{
// A half-line from `origin` along `direction` (not normalised).
template <typename T> struct Ray
{
    glm::vec<3, T> origin{};
    glm::vec<3, T> direction{};
};

using Rayf = Ray<float>;
} // namespace zk::math

using Rayf = zk::math::Rayf;
