/*
 * Builds the model-frame matrix of the scene transform from user-frame values. Both public
 * functions reorder the scales and call compose; only toOpenGL replaces tiny scales first.
 */
#include "orvn_math/Transform.h"

#include <cmath>

namespace
{
constexpr float pi = 3.1415927f;
constexpr float smallest_scale = 0.001f;

// A scale of -0.5 stays and still mirrors, while -0.0005 becomes +0.001 and loses its sign.
float usable_scale (float scale)
{
    return std::abs (scale) < smallest_scale ? smallest_scale : scale;
}

float radians (float degrees)
{
    return degrees * pi / 180.0f;
}

Matrix44f compose (const Transform& t, float scale_x, float scale_y, float scale_z)
{
    const float rx = t.rx, ry = t.ry, rz = t.rz, tx = t.tx, ty = t.ty, tz = t.tz;

    // R = Rx(p) Ry(r) Rz(q) in the model frame.
    const float p = radians (rx);
    // User y is model -z, so a right-handed turn about it is a negative one about model z.
    const float q = -radians (ry);
    const float r = radians (rz);
    const float cp = std::cos (p), sp = std::sin (p);
    const float cq = std::cos (q), sq = std::sin (q);
    const float cr = std::cos (r), sr = std::sin (r);

    Matrix44f m;
    m.columns[0] = scale_x * glm::vec4 (cr * cq, cp * sq + sp * sr * cq, sp * sq - cp * sr * cq, 0.0f);
    m.columns[1] = scale_y * glm::vec4 (-cr * sq, cp * cq - sp * sr * sq, sp * cq + cp * sr * sq, 0.0f);
    m.columns[2] = scale_z * glm::vec4 (sr, -sp * cr, cp * cr, 0.0f);
    m.columns[3] = glm::vec4 (tx, tz, -ty, 1.0f);
    // Set even when the numbers form an identity, so operator== tells the result from a default
    // matrix.
    m.state = Matrix44f::affine | Matrix44f::non_uniform_scale;
    return m;
}
} // namespace

Matrix44f Transform::toOpenGL() const
{
    // Model-frame scales: user x, user z (up) and user y go to model x, y and z.
    return compose (*this, usable_scale (sx), usable_scale (sz), usable_scale (sy));
}

Matrix44f get_source_transform (const Transform& transform)
{
    return compose (transform, transform.sx, transform.sz, transform.sy);
}
