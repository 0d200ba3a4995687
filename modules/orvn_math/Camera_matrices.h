#pragma once

#include <cmath>

#include "Matrix44d.h"

namespace zk::math
{
// Degrees to radians with the single-precision value of pi / 180, which the field of view
// has always been converted with; the other angles use the exact factor.
inline constexpr double fov_degrees_to_radians = 0.017453293005625408;

// OpenGL's perspective projection for a vertical field of view (degrees) and a width to
// height ratio: the near plane's top is near * tan (fov / 2), its right side top * aspect.
inline Matrix44d perspective (double fov_degrees, double aspect, double near, double far)
{
    const double top = near * std::tan (fov_degrees / 2.0 * fov_degrees_to_radians);
    const double right = top * aspect;
    Matrix44d p (0.0);
    p[0][0] = near / right;
    p[1][1] = near / top;
    p[2][2] = -(far + near) / (far - near);
    p[3][2] = -2.0 * far * near / (far - near);
    p[2][3] = -1.0;
    return p;
}

inline Matrix44d translation (const Vec3d& offset)
{
    Matrix44d t;
    t[3] = Vec4d (offset, 1.0);
    return t;
}

// About the x axis: y' = y cos - z sin, z' = y sin + z cos.
inline Matrix44d rotation_x (double degrees)
{
    const double radians = degrees * M_PI / 180.0;
    const double c = std::cos (radians), s = std::sin (radians);
    Matrix44d r;
    r[1][1] = c;
    r[1][2] = s;
    r[2][1] = -s;
    r[2][2] = c;
    return r;
}

// About the y axis: x' = x cos + z sin, z' = -x sin + z cos.
inline Matrix44d rotation_y (double degrees)
{
    const double radians = degrees * M_PI / 180.0;
    const double c = std::cos (radians), s = std::sin (radians);
    Matrix44d r;
    r[0][0] = c;
    r[0][2] = -s;
    r[2][0] = s;
    r[2][2] = c;
    return r;
}
} // namespace zk::math
