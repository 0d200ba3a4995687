#pragma once

#include <cmath>
#include <optional>
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "Matrix44f.h"

namespace zk::math
{
// The double-precision 4x4 matrix of the scene views' camera and picking: column vectors
// (p' = M p), stored column by column, like Matrix44f without its state word. A default
// matrix is the identity.
using Matrix44d = glm::dmat4;
using Vec3d = glm::dvec3;
using Vec4d = glm::dvec4;

inline Matrix44d widen (const Matrix44f& m)
{
    return Matrix44d (m.columns);
}

inline bool all_finite (const Matrix44d& m)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!std::isfinite (m[column][row]))
                return false;
    return true;
}

inline bool all_finite (const Vec3d& v)
{
    return std::isfinite (v.x) && std::isfinite (v.y) && std::isfinite (v.z);
}

// Element by element; a NaN anywhere makes the matrices differ, so a broken transform is
// never taken for the one seen before.
inline bool same_elements (const Matrix44d& a, const Matrix44d& b)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!(a[column][row] == b[column][row]))
                return false;
    return true;
}

// M (p, 1) with x, y and z divided by |w|: a point behind the camera keeps the side it is on
// instead of flipping through the centre of the view.
inline Vec3d transform_point_abs_w (const Matrix44d& m, const Vec3d& p)
{
    const Vec4d r = m * Vec4d (p, 1.0);
    return Vec3d (r) / std::abs (r.w);
}

// The inverse by Gauss-Jordan elimination with partial pivoting; nothing when the matrix is
// singular (a zero pivot) or anything in it or its inverse is not finite.
inline std::optional<Matrix44d> invert (const Matrix44d& m)
{
    if (!all_finite (m))
        return std::nullopt;
    // Rows of [m | I], worked on in place.
    double a[4][8] = {};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            a[row][column] = m[column][row];
        a[row][4 + row] = 1.0;
    }
    for (int column = 0; column < 4; ++column)
    {
        int pivot_row = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::abs (a[row][column]) > std::abs (a[pivot_row][column]))
                pivot_row = row;
        const double pivot = a[pivot_row][column];
        if (pivot == 0.0)
            return std::nullopt;
        if (pivot_row != column)
            for (int k = 0; k < 8; ++k)
                std::swap (a[pivot_row][k], a[column][k]);
        for (int k = 0; k < 8; ++k)
            a[column][k] /= pivot;
        for (int row = 0; row < 4; ++row)
        {
            if (row == column || a[row][column] == 0.0)
                continue;
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k)
                a[row][k] -= factor * a[column][k];
        }
    }
    Matrix44d inverse;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            inverse[column][row] = a[row][4 + column];
    if (!all_finite (inverse))
        return std::nullopt;
    return inverse;
}
} // namespace zk::math
