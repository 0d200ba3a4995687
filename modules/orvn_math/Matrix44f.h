#pragma once

#include <cmath>

#include <glm/mat4x4.hpp>

#include "orvn_math/Vec.h"

namespace zk::math
{
// A 4x4 float matrix for column vectors (p' = M p), stored column by column as
// OpenGL expects. Beside the numbers it carries a state that says what kind of
// transform it is, so that users can tell a rigid or affine transform from a
// general one without inspecting the numbers. A default matrix is the identity.
struct Matrix44f
{
    enum State : unsigned
    {
        identity = 1u,
        translation = 2u,
        orthogonal = 4u,
        affine = 16u,
        non_uniform_scale = 32u,
        full = 64u,
        transform_error = 128u
    };

    glm::mat4 columns{1.0f};
    unsigned state = identity;

    float operator() (int row, int column) const { return columns[column][row]; }
    float& operator() (int row, int column) { return columns[column][row]; }

    // The 16 values, column by column.
    const float* data() const { return &columns[0][0]; }

    // The state of a product: the kinds of transform combine, an error or a general
    // matrix on either side wins, and any non-uniform scale stays visible.
    static unsigned combine_states (unsigned left, unsigned right)
    {
        if (((left | right) & transform_error) != 0)
            return transform_error;
        if (left == identity)
            return right;
        if (right == identity)
            return left;
        if (((left | right) & full) != 0)
            return full;
        if (left == right && (left == translation || left == orthogonal))
            return left;
        return affine | ((left | right) & non_uniform_scale);
    }
};

inline Matrix44f operator* (const Matrix44f& left, const Matrix44f& right)
{
    Matrix44f product;
    product.columns = left.columns * right.columns;
    product.state = Matrix44f::combine_states (left.state, right.state);
    return product;
}

inline bool operator== (const Matrix44f& left, const Matrix44f& right)
{
    return left.columns == right.columns && left.state == right.state;
}

// Scales by s per axis, then translates by t: p' = s * p + t.
inline Matrix44f make_scale_translation (const Vec3f& s, const Vec3f& t)
{
    Matrix44f m;
    m (0, 0) = s.x;
    m (1, 1) = s.y;
    m (2, 2) = s.z;
    m (0, 3) = t.x;
    m (1, 3) = t.y;
    m (2, 3) = t.z;
    m.state = Matrix44f::affine | Matrix44f::non_uniform_scale;
    return m;
}

// M (x, y, z, w), with the result divided by its fourth component unless that is
// (nearly) zero, which is the case for every affine matrix applied to a direction.
inline Vec3f transform_homogeneous (const Matrix44f& m, const Vec3f& v, float w)
{
    const glm::vec4 r = m.columns * glm::vec4 (v, w);
    if (std::abs (r.w) > 0.0001f)
        return Vec3f (r) / r.w;
    return Vec3f (r);
}

// A position: the translation applies.
inline Vec3f transform_point (const Matrix44f& m, const Vec3f& p)
{
    return transform_homogeneous (m, p, 1.0f);
}

// A direction: only the linear part applies, the translation has no effect.
inline Vec3f transform_direction (const Matrix44f& m, const Vec3f& d)
{
    return transform_homogeneous (m, d, 0.0f);
}
} // namespace zk::math

using Matrix44f = zk::math::Matrix44f;
