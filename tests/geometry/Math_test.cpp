/*
 * Checks the matrix and vector helpers against small results worked out by hand and compared with
 * exact equality. Matrices are built by make_scale_translation or by writing single elements, then
 * read back through data(), operator() and the transform functions. Beside its sixteen values a
 * matrix carries a state bit mask, which the tests read directly or combine in pairs through
 * combine_states.
 */
#include <gtest/gtest.h>

#include "orvn_math/Matrix44f.h"
#include "orvn_math/Vec.h"

namespace
{
using zk::math::Matrix44f;

// Zeroed vectors are a compile-time check of Vec.h; the matrix's own state is not.
TEST (Math, a_default_matrix_is_the_identity_and_knows_it)
{
    const Matrix44f m;
    EXPECT_EQ (m.state, Matrix44f::identity);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ (m (row, column), row == column ? 1.0f : 0.0f);
}

TEST (Math, storage_is_column_by_column)
{
    // Scale goes on the diagonal and translation in the last column. Element (row, column) sits at
    // index 4 * column + row, so the y scale at (1, 1) is values[5] and the x shift at (0, 3) is
    // values[12].
    const auto m = zk::math::make_scale_translation (Vec3f (2.0f, 3.0f, 4.0f), Vec3f (5.0f, 6.0f, 7.0f));
    const float* values = m.data();
    EXPECT_EQ (values[0], 2.0f);
    EXPECT_EQ (values[5], 3.0f);
    EXPECT_EQ (values[10], 4.0f);
    EXPECT_EQ (values[12], 5.0f);
    EXPECT_EQ (values[13], 6.0f);
    EXPECT_EQ (values[14], 7.0f);
    EXPECT_EQ (values[15], 1.0f);
    EXPECT_EQ (m (0, 3), 5.0f);
    EXPECT_EQ (m (3, 0), 0.0f);
    EXPECT_EQ (m.state, Matrix44f::affine | Matrix44f::non_uniform_scale);
}

TEST (Math, points_translate_and_directions_do_not)
{
    const auto m = zk::math::make_scale_translation (Vec3f (2.0f, 3.0f, 4.0f), Vec3f (5.0f, 6.0f, 7.0f));
    // In x the point gives 1 * 2 + 5 = 7; the direction leaves out the added 5 and stays at 2.
    EXPECT_EQ (zk::math::transform_point (m, Vec3f (1.0f, 1.0f, 1.0f)), Vec3f (7.0f, 9.0f, 11.0f));
    EXPECT_EQ (zk::math::transform_direction (m, Vec3f (1.0f, 1.0f, 1.0f)), Vec3f (2.0f, 3.0f, 4.0f));
}

TEST (Math, projective_result_is_divided_by_its_fourth_component)
{
    Matrix44f m;
    // The fourth component comes out as 2, so (2, 4, 6) is halved.
    m (3, 3) = 2.0f;
    m.state = Matrix44f::full;
    EXPECT_EQ (zk::math::transform_point (m, Vec3f (2.0f, 4.0f, 6.0f)), Vec3f (1.0f, 2.0f, 3.0f));

    Matrix44f tiny_w;
    tiny_w (3, 3) = 0.00005f;
    // A fourth component this small must not be divided by: x would jump from 2 to about 40000.
    EXPECT_EQ (zk::math::transform_point (tiny_w, Vec3f (2.0f, 4.0f, 6.0f)), Vec3f (2.0f, 4.0f, 6.0f));
}

TEST (Math, product_applies_right_operand_first)
{
    const auto scale = zk::math::make_scale_translation (Vec3f (2.0f), Vec3f (0.0f));
    const auto shift = zk::math::make_scale_translation (Vec3f (1.0f), Vec3f (1.0f, 0.0f, 0.0f));
    // Scaling x = 1 first gives 2 + 1 = 3, shifting it first gives (1 + 1) * 2 = 4.
    EXPECT_EQ (zk::math::transform_point (shift * scale, Vec3f (1.0f, 0.0f, 0.0f)), Vec3f (3.0f, 0.0f, 0.0f));
    EXPECT_EQ (zk::math::transform_point (scale * shift, Vec3f (1.0f, 0.0f, 0.0f)), Vec3f (4.0f, 0.0f, 0.0f));
}

struct State_case
{
    unsigned left;
    unsigned right;
    unsigned expected;
};

class Matrix_state_combination : public testing::TestWithParam<State_case>
{
};

TEST_P (Matrix_state_combination, combines)
{
    const auto& c = GetParam();
    EXPECT_EQ (Matrix44f::combine_states (c.left, c.right), c.expected);
}

constexpr unsigned affine_scaled = Matrix44f::affine | Matrix44f::non_uniform_scale;

// Identity is neutral, and translation or orthogonal paired with itself keeps its state, but the
// two mixed give affine. The non_uniform_scale bit survives from either side, full replaces
// affine, and transform_error replaces even full.
INSTANTIATE_TEST_SUITE_P (
    Math,
    Matrix_state_combination,
    testing::Values (State_case{Matrix44f::identity, Matrix44f::translation, Matrix44f::translation},
                     State_case{Matrix44f::orthogonal, Matrix44f::identity, Matrix44f::orthogonal},
                     State_case{Matrix44f::translation, Matrix44f::translation, Matrix44f::translation},
                     State_case{Matrix44f::orthogonal, Matrix44f::orthogonal, Matrix44f::orthogonal},
                     State_case{Matrix44f::translation, Matrix44f::orthogonal, Matrix44f::affine},
                     State_case{Matrix44f::affine, Matrix44f::translation, Matrix44f::affine},
                     State_case{affine_scaled, Matrix44f::orthogonal, affine_scaled},
                     State_case{Matrix44f::affine, affine_scaled, affine_scaled},
                     State_case{affine_scaled, Matrix44f::full, Matrix44f::full},
                     State_case{Matrix44f::transform_error, Matrix44f::identity, Matrix44f::transform_error},
                     State_case{Matrix44f::full, Matrix44f::transform_error, Matrix44f::transform_error}));

TEST (Math, normalising_keeps_the_zero_vector)
{
    // Dividing by a zero length would give NaN, so zero has to come back as zero. The second
    // vector has length 5, hence 3 / 5 and 4 / 5.
    EXPECT_EQ (zk::math::normalized_or_zero (Vec3f (0.0f)), Vec3f (0.0f));
    EXPECT_EQ (zk::math::normalized_or_zero (Vec3f (0.0f, 3.0f, 4.0f)), Vec3f (0.0f, 0.6f, 0.8f));
    EXPECT_EQ (zk::math::length_squared (Vec3f (0.0f, 3.0f, 4.0f)), 25.0f);
}
} // namespace
