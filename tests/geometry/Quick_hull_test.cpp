/*
 * Tests the quick_hull template in two, three and four dimensions, first on shapes whose facets
 * are known by hand and then on random clouds. A hull is used in a fixed order: build_simplex,
 * which may refuse the input, then expand_hull, then compact_facets, after which the facet list is
 * read. Random results are compared with a brute-force facet count, and the links between
 * neighbouring facets are checked on their own. Facets refer to their points by iterator, so the
 * point vector has to outlive the hull and stay unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <random>
#include <set>

#include "Hull_checks.h"
#include "common/Log_capture.h"
#include "orvn_geometry/Quick_hull.h"

namespace
{
template <std::size_t D> using Point = std::array<float, D>;

// D cannot be deduced from a Hull, because it is hidden behind the nested const_iterator type.
// Callers therefore spell it out, as in expect_consistent_links<3> (hull).
template <std::size_t D> using Hull = zk::triangulation::quick_hull<typename std::vector<Point<D>>::const_iterator>;

template <std::size_t D> std::vector<Point<D>> random_points (unsigned seed, std::size_t count)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> coordinate (-1.0f, 1.0f);
    std::vector<Point<D>> points (count);
    for (auto& p : points)
        for (auto& c : p)
            c = coordinate (generator);
    return points;
}

template <std::size_t D>
std::vector<std::size_t> indices_of (const typename Hull<D>::facet& f, const std::vector<Point<D>>& points)
{
    std::vector<std::size_t> indices;
    // Vertices are iterators, so subtracting cbegin() gives the index. This holds only if `points`
    // is the very vector the hull was built from.
    for (const auto& v : f.vertices)
        indices.push_back (static_cast<std::size_t> (v - points.cbegin()));
    return indices;
}

// Neighbour k of every facet shares every vertex but vertex k, and links back.
template <std::size_t D> void expect_consistent_links (const Hull<D>& hull)
{
    const auto& facets = hull.facets;
    for (std::size_t f = 0; f < facets.size(); ++f)
        for (std::size_t k = 0; k < D; ++k)
        {
            const auto g = facets[f].neighbours[k];
            // Stops before a stale index is used to read facets[g]. The assertion leaves only this
            // helper, and the calling test goes on.
            ASSERT_LT (g, facets.size());
            std::size_t shared = 0;
            // Vertex k is skipped, so in three dimensions the count must be 2: the edge that both
            // triangles share.
            for (std::size_t i = 0; i < D; ++i)
                for (const auto& w : facets[g].vertices)
                    shared += i != k && w == facets[f].vertices[i];
            EXPECT_EQ (shared, D - 1) << "facet " << f << " neighbour " << k;
            EXPECT_EQ (std::count (facets[g].neighbours.begin(), facets[g].neighbours.end(), f), 1);
        }
}

// Brute force in D dimensions: the D-subsets whose hyperplane has every other
// point on one side.
template <std::size_t D> std::size_t brute_force_facet_count (const std::vector<Point<D>>& points)
{
    // The count equals the number of facets only for points in general position. A square cube
    // face would be counted four times, once for each three of its corners.
    const auto n = points.size();
    std::size_t count = 0;
    std::vector<std::size_t> subset (D);
    // A std::function, because the lambda has to call itself. Slot s takes an index above that of
    // slot s - 1, so each subset comes up once: four points in three dimensions give 4 subsets.
    std::function<void (std::size_t, std::size_t)> choose = [&] (std::size_t slot, std::size_t from)
    {
        if (slot == D)
        {
            // Normal by cofactors of the (D-1) x D matrix of differences.
            std::array<double, D> normal{};
            for (std::size_t skip = 0; skip < D; ++skip)
            {
                // Leaving out column `skip` turns the differences into a square matrix of size D -
                // 1, whose determinant is one component of the normal.
                std::vector<std::vector<double>> m;
                for (std::size_t r = 1; r < D; ++r)
                {
                    std::vector<double> row;
                    // The first operand is widened before the subtraction, so the difference is
                    // not rounded to float.
                    for (std::size_t c = 0; c < D; ++c)
                        if (c != skip)
                            row.push_back (double (points[subset[r]][c]) - points[subset[0]][c]);
                    m.push_back (row);
                }
                // Gaussian elimination: the determinant is the product of the pivots, with the
                // sign flipped for each row swap. In two dimensions the matrix has a single
                // element and the loop runs once.
                double det = 1.0;
                for (std::size_t i = 0; i + 1 < D; ++i)
                {
                    std::size_t pivot = i;
                    for (std::size_t j = i + 1; j + 1 < D; ++j)
                        if (std::abs (m[j][i]) > std::abs (m[pivot][i]))
                            pivot = j;
                    // The largest candidate is zero, so the whole column is, and the determinant
                    // with it. Going on would divide by zero.
                    if (m[pivot][i] == 0.0)
                    {
                        det = 0.0;
                        break;
                    }
                    if (pivot != i)
                    {
                        std::swap (m[pivot], m[i]);
                        det = -det;
                    }
                    det *= m[i][i];
                    for (std::size_t j = i + 1; j + 1 < D; ++j)
                    {
                        const double factor = m[j][i] / m[i][i];
                        for (std::size_t c = i; c + 1 < D; ++c)
                            m[j][c] -= factor * m[i][c];
                    }
                }
                // Cofactor signs alternate, +, -, +, and so on. Without them the vector would not
                // be perpendicular to the differences.
                normal[skip] = (skip % 2 == 0 ? 1.0 : -1.0) * det;
            }
            bool above = false, below = false;
            for (std::size_t p = 0; p < n; ++p)
            {
                double s = 0.0;
                for (std::size_t c = 0; c < D; ++c)
                    s += normal[c] * (double (points[p][c]) - points[subset[0]][c]);
                // The normal is not scaled to length one, so this tolerance is relative to its
                // length and not a plain distance.
                above = above || s > 1e-9;
                below = below || s < -1e-9;
            }
            count += !(above && below);
            return;
        }
        for (std::size_t i = from; i < n; ++i)
        {
            subset[slot] = i;
            choose (slot + 1, i + 1);
        }
    };
    choose (0, 0);
    return count;
}

TEST (Quick_hull, determinant_with_partial_pivoting)
{
    // The first matrix has a zero in its top left corner, so it works only with a row swap: -(2 *
    // 1 * 3) = -6. The second asks for the leading 2 x 2 block, 2 * 3 - 1 * 1 = 5, and the nines
    // must not matter. In the third, row 1 is twice row 0.
    Hull<3> hull (3, 0.0f);
    std::vector<std::valarray<float>> rows{{0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 3.0f}};
    EXPECT_FLOAT_EQ (hull.det (rows, 3), -6.0f);
    std::vector<std::valarray<float>> leading{{2.0f, 1.0f, 9.0f}, {1.0f, 3.0f, 9.0f}, {9.0f, 9.0f, 9.0f}};
    EXPECT_FLOAT_EQ (hull.det (leading, 2), 5.0f);
    std::vector<std::valarray<float>> singular{{1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f}, {1.0f, 0.0f, 1.0f}};
    EXPECT_EQ (hull.det (singular, 3), 0.0f);
}

TEST (Quick_hull, tetrahedron_simplex_follows_the_farthest_point_search)
{
    const std::vector<Point<3>> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Hull<3> hull (3, FLT_EPSILON);
    ASSERT_TRUE (hull.build_simplex (points.cbegin(), points.cend()));
    hull.expand_hull();
    hull.compact_facets();
    ASSERT_EQ (hull.facets.size(), 4u);
    // Both the facet order and the vertex order are fixed here. Facets 0 to 3 leave out points 0,
    // 2, 3 and 1.
    EXPECT_EQ (indices_of<3> (hull.facets[0], points), (std::vector<std::size_t>{2, 3, 1}));
    EXPECT_EQ (indices_of<3> (hull.facets[1], points), (std::vector<std::size_t>{1, 3, 0}));
    EXPECT_EQ (indices_of<3> (hull.facets[2], points), (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_EQ (indices_of<3> (hull.facets[3], points), (std::vector<std::size_t>{3, 2, 0}));
    // Facet k lies opposite the k-th simplex vertex and points away from it.
    EXPECT_LT (hull.signed_distance (hull.facets[0], points.cbegin()), 0.0f);
    // Facet 0 lies in x + y + z = 1, at distance 1 / sqrt (3) from the origin. The offset is
    // negative because the normal points away from the origin. Facet 1 lies in y = 0 and faces
    // down the y axis.
    EXPECT_FLOAT_EQ (hull.facets[0].offset, -1.0f / std::sqrt (3.0f));
    EXPECT_FLOAT_EQ (hull.facets[1].normal[1], -1.0f);
    expect_consistent_links<3> (hull);
    EXPECT_TRUE (hull.verify_hull());
}

TEST (Quick_hull, point_on_a_facet_plane_is_coplanar_not_outside)
{
    const std::vector<Point<3>> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.25f, 0.0f}};
    Hull<3> hull (3, FLT_EPSILON);
    ASSERT_TRUE (hull.build_simplex (points.cbegin(), points.cend()));
    // Facet (0, 2, 1) lies in z = 0.
    ASSERT_EQ (indices_of<3> (hull.facets[2], points), (std::vector<std::size_t>{0, 2, 1}));
    // Checked before expand_hull, since build_simplex already hands the remaining points to the
    // facets. Were the fifth point listed as outside, the expansion would try to grow the hull
    // towards it.
    ASSERT_EQ (hull.facets[2].coplanar_points.size(), 1u);
    EXPECT_EQ (hull.facets[2].coplanar_points.front() - points.cbegin(), 4);
    for (const auto& f : hull.facets)
        EXPECT_TRUE (f.outside_points.empty());
    hull.expand_hull();
    hull.compact_facets();
    EXPECT_EQ (hull.facets.size(), 4u);
}

TEST (Quick_hull, degenerate_inputs_build_no_simplex)
{
    const std::vector<Point<3>> none;
    // A simplex in three dimensions needs four points that do not share a plane: here there are
    // none, then five at one place, then only three.
    const std::vector<Point<3>> copies (5, Point<3>{1, 2, 3});
    const std::vector<Point<3>> three{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const auto* points : {&none, &copies, &three})
    {
        Hull<3> hull (3, FLT_EPSILON);
        EXPECT_FALSE (hull.build_simplex (points->cbegin(), points->cend()));
        EXPECT_TRUE (hull.facets.empty());
    }
}

TEST (Quick_hull, polygon_in_two_dimensions)
{
    std::vector<Point<2>> points{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const auto inner = random_points<2> (31, 40);
    // Shrinking to 0.9 keeps these points strictly inside the square, so only indices 0 to 3 can
    // be hull vertices.
    for (const auto& p : inner)
        points.push_back ({p[0] * 0.9f, p[1] * 0.9f});
    Hull<2> hull (2, FLT_EPSILON);
    ASSERT_TRUE (hull.build_simplex (points.cbegin(), points.cend()));
    hull.expand_hull();
    hull.compact_facets();
    ASSERT_EQ (hull.facets.size(), 4u);
    for (const auto& f : hull.facets)
        for (const auto i : indices_of<2> (f, points))
            EXPECT_LT (i, 4u);
    expect_consistent_links<2> (hull);
    EXPECT_TRUE (hull.verify_hull());
}

template <std::size_t D> void check_random_hull (unsigned seed, std::size_t count)
{
    // Declared before the hull so that it records what is logged during the whole run; the last
    // check expects nothing.
    Juce_log_capture log;
    const auto points = random_points<D> (seed, count);
    Hull<D> hull (D, FLT_EPSILON);
    ASSERT_TRUE (hull.build_simplex (points.cbegin(), points.cend()));
    hull.expand_hull();
    hull.compact_facets();
    expect_consistent_links<D> (hull);
    for (const auto& f : hull.facets)
    {
        EXPECT_TRUE (f.outside_points.empty());
        // Rounding can leave a point slightly above a facet, so the bound is wider than the
        // FLT_EPSILON the hull was built with.
        for (auto p = points.cbegin(); p != points.cend(); ++p)
            EXPECT_LE (hull.signed_distance (f, p), 1e-5f);
    }
    EXPECT_EQ (hull.facets.size(), brute_force_facet_count<D> (points));
    EXPECT_TRUE (hull.verify_hull());
    EXPECT_TRUE (log.lines.empty());
}

TEST (Quick_hull, random_clouds_in_two_three_and_four_dimensions)
{
    // Brute force tries each D-subset against all points: 34220 subsets for 60 points in three
    // dimensions, 91390 for 40 points in four. Larger counts soon become slow.
    check_random_hull<2> (41, 60);
    check_random_hull<3> (42, 60);
    check_random_hull<4> (43, 24);
    check_random_hull<4> (44, 40);
}
} // namespace
