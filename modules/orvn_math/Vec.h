#pragma once

// Small fixed-size float vectors shared by the speaker geometry, the renderer and
// the scene views. They are GLM's vectors: components x, y, z (also [0], [1], [2]),
// element-wise arithmetic, and glm::dot / glm::cross / glm::length found by
// argument-dependent lookup. A default-constructed vector is all zeros.

#ifndef GLM_FORCE_CTOR_INIT
#error "Build with GLM_FORCE_CTOR_INIT (orvn_geometry exports it): our vectors and matrices start zeroed / identity."
#endif

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zk::math
{
using Vec2f = glm::vec2;
using Vec3f = glm::vec3;
using Vec4f = glm::vec4;

inline float length_squared (const Vec3f& v)
{
    return glm::dot (v, v);
}

// The unit vector of v, or v itself (the zero vector) when its length is 0, so that
// degenerate directions stay zero instead of turning into NaN.
inline Vec3f normalized_or_zero (const Vec3f& v)
{
    const float length = glm::length (v);
    return length != 0.0f ? v / length : v;
}
} // namespace zk::math

using Vec2f = zk::math::Vec2f;
using Vec3f = zk::math::Vec3f;
using Vec4f = zk::math::Vec4f;
