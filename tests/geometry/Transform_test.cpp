/*
 * Checks the model matrix that Transform::toOpenGL builds from a translation, three angles in
 * degrees and three scales given in user axes. Single-purpose tests fix the direction and sign of
 * one axis or turn at a time by sending a point through apply. The last test rebuilds the matrix
 * independently with glm for random transforms, which also pins the order in which the three turns
 * are combined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/mat3x3.hpp>

#include "orvn_math/Transform.h"

namespace
{
// The tolerance absorbs the float error of sines and cosines, such as a cosine of 90 degrees that
// is not exactly 0.
void expect_near (const Vec3f& actual, const Vec3f& expected)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR (actual[c], expected[c], 1e-6f) << "component " << c;
}

Vec3f apply (const Transform& t, const Vec3f& p)
{
    return zk::math::transform_point (t.toOpenGL(), p);
}

TEST (Transform, identity_gives_the_identity_matrix)
{
    const auto m = Transform().toOpenGL();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ (m (row, column), row == column ? 1.0f : 0.0f);
    // The scale flag is set even when the scales are all 1, so the state does not depend on the
    // values.
    EXPECT_EQ (m.state, Matrix44f::affine | Matrix44f::non_uniform_scale);
}

struct Scale_case
{
    float sx;
    float model_x_scale;
};

class Transform_scale : public testing::TestWithParam<Scale_case>
{
};

// Below 0.001 in magnitude the scale is replaced and its sign is lost: -0.0005 becomes +0.001.
// From there on it is kept, so -2 still mirrors. This keeps a scale of 0 from making the matrix
// singular.
TEST_P (Transform_scale, tiny_scales_become_a_millimetre)
{
    Transform t;
    t.sx = GetParam().sx;
    EXPECT_EQ (t.toOpenGL() (0, 0), GetParam().model_x_scale);
}

INSTANTIATE_TEST_SUITE_P (Transform,
                          Transform_scale,
                          testing::Values (Scale_case{0.0f, 0.001f},
                                           Scale_case{-0.0005f, 0.001f},
                                           Scale_case{0.0005f, 0.001f},
                                           Scale_case{0.001f, 0.001f},
                                           Scale_case{-2.0f, -2.0f},
                                           Scale_case{3.0f, 3.0f}));

TEST (Transform, user_axes_map_onto_the_model_frame)
{
    // Three different scales, so that swapped axes show up: sy must act on model z and sz on model
    // y.
    Transform t;
    t.sx = 2.0f;
    t.sy = 3.0f;
    t.sz = 4.0f;
    // User y (forward) is model -z, user z (up) is model y.
    expect_near (apply (t, Vec3f (1.0f, 0.0f, 0.0f)), Vec3f (2.0f, 0.0f, 0.0f));
    expect_near (apply (t, Vec3f (0.0f, 0.0f, -1.0f)), Vec3f (0.0f, 0.0f, -3.0f));
    expect_near (apply (t, Vec3f (0.0f, 1.0f, 0.0f)), Vec3f (0.0f, 4.0f, 0.0f));
}

// A positive rz is a positive turn about model y.
TEST (Transform, turn_about_the_vertical_takes_user_x_to_user_y)
{
    Transform t;
    t.rz = 90.0f;
    expect_near (apply (t, Vec3f (1.0f, 0.0f, 0.0f)), Vec3f (0.0f, 0.0f, -1.0f));
}

// A positive rx is a positive turn about model x, which both frames share.
TEST (Transform, turn_about_user_x_takes_user_y_to_user_z)
{
    Transform t;
    t.rx = 90.0f;
    expect_near (apply (t, Vec3f (0.0f, 0.0f, -1.0f)), Vec3f (0.0f, 1.0f, 0.0f));
}

TEST (Transform, turn_about_user_y_takes_user_z_to_user_x)
{
    Transform t;
    t.ry = 90.0f;
    // Right-handed about user y: user z (model y) goes to user x.
    expect_near (apply (t, Vec3f (0.0f, 1.0f, 0.0f)), Vec3f (1.0f, 0.0f, 0.0f));
}

// Exact comparison is fine here, as the values are only moved and negated: ty = 2 ends up as -2 in
// the z row and tz = 3 as 3 in the y row.
TEST (Transform, translation_is_the_last_column_in_model_axes)
{
    Transform t;
    t.tx = 1.0f;
    t.ty = 2.0f;
    t.tz = 3.0f;
    const auto m = t.toOpenGL();
    EXPECT_EQ (m (0, 3), 1.0f);
    EXPECT_EQ (m (1, 3), 3.0f);
    EXPECT_EQ (m (2, 3), -2.0f);
    EXPECT_EQ (m (3, 3), 1.0f);
}

// R = Rx(p) Ry(r) Rz(q) in the model frame, applied after the scale and before
// the translation.
TEST (Transform, is_translation_times_rotation_times_scale)
{
    // A fixed seed repeats the same transforms on each run, so a failure can be reproduced.
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> angle (-180.0f, 180.0f);
    std::uniform_real_distribution<float> amount (-3.0f, 3.0f);
    for (int trial = 0; trial < 20; ++trial)
    {
        // Braced initialisers are evaluated from left to right, so the draws reach the members in
        // a defined order.
        const Transform t{amount (generator),
                          amount (generator),
                          amount (generator),
                          angle (generator),
                          angle (generator),
                          angle (generator),
                          amount (generator),
                          amount (generator),
                          amount (generator)};
        const float radians = 3.1415927f / 180.0f;
        // The angle about user y is negated because that axis points along model -z; the other two
        // axes keep their direction.
        const float p = t.rx * radians, q = -t.ry * radians, r = t.rz * radians;
        // glm matrices are built column by column: these are the transposes of the rows.
        const glm::mat3 rx (1, 0, 0, 0, std::cos (p), std::sin (p), 0, -std::sin (p), std::cos (p));
        const glm::mat3 ry (std::cos (r), 0, -std::sin (r), 0, 1, 0, std::sin (r), 0, std::cos (r));
        const glm::mat3 rz (std::cos (q), std::sin (q), 0, -std::sin (q), std::cos (q), 0, 0, 0, 1);
        // Repeats the replacement of tiny scales, since a random scale may fall into that range.
        const auto safe = [] (float s) { return std::abs (s) < 0.001f ? 0.001f : s; };
        // The order is sx, sz, sy, because the model's y axis carries the user's z scale.
        const glm::mat3 scale (safe (t.sx), 0, 0, 0, safe (t.sz), 0, 0, 0, safe (t.sy));
        const glm::mat3 linear = rx * ry * rz * scale;

        const auto m = t.toOpenGL();
        // glm takes the column first and Matrix44f the row first, hence the swapped indices.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR (m (row, column), linear[column][row], 1e-5f);
        expect_near (Vec3f (m (0, 3), m (1, 3), m (2, 3)), Vec3f (t.tx, t.tz, -t.ty));
    }
}
} // namespace
