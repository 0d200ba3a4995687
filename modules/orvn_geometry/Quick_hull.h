#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <valarray>
#include <vector>

#include <juce_core/juce_core.h>

namespace zk::triangulation
{
// Convex hull of a point set in any dimension d >= 2, as simplicial facets (d
// vertices, d neighbour links and an oriented hyperplane each), by Quickhull in
// single precision with one distance tolerance. Rounding noise in the distances
// grows with the size of the coordinates, so callers pass a tolerance scaled to
// their points (see relative_tolerance). Determinants test their pivots against a
// separate, absolute threshold: a pivot there is no distance, and zeroing one
// that merely lies below a distance tolerance would tilt a facet's plane.
//
// It is an iterator into the caller's point container; p[i] reads coordinate i.
// Points are never copied: facets refer to their vertices by iterator, so the
// container must stay alive and unchanged while the object exists.
//
// Use: construct, build_simplex; when that succeeds, expand_hull, compact_facets,
// then read `facets` (and verify_hull if wanted). One object serves one point set.
//
// How it chooses, so that results are reproducible:
// - The initial simplex is greedy: the point farthest from the first input point,
//   then each time the point farthest from the affine hull of those chosen so far
//   (measured through a Householder QR of their differences).
// - One priority queue over all facets expands next the facet whose farthest
//   outside point is farthest overall; among equal distances the one queued last.
// - A point is outside a facet only when it lies more than `tolerance` above the
//   facet's plane; within the tolerance it is only recorded as coplanar. Facets are
//   never merged.
// - New facets over the horizon find each other through a hash set of open ridges.
// - Slots of removed facets are reused, lowest index first; compact_facets closes
//   the remaining gaps once at the end.
template <typename It> class quick_hull
{
public:
    struct facet
    {
        // The vertex order fixes the orientation (counter-clockwise seen from outside for d = 3).
        std::vector<It> vertices;
        // Entry k is the facet that shares every vertex of this one except vertices[k].
        std::vector<std::size_t> neighbours;
        // Points more than the tolerance above the plane; the farthest is at the front.
        std::list<It> outside_points;
        // Points within the tolerance of the plane met while partitioning.
        std::deque<It> coplanar_points;
        // Unit normal, pointing out of the hull.
        std::valarray<float> normal;
        // Signed distance of p: offset + normal[0] p[0] + ... + normal[d-1] p[d-1]; positive is outside.
        float offset = 0.0f;
    };

    // `pivot_tolerance` defaults to `tolerance`.
    quick_hull (std::size_t dimension_, float tolerance_, std::optional<float> pivot_tolerance_ = std::nullopt)
        : dimension (dimension_), tolerance (tolerance_), pivot_tolerance (pivot_tolerance_.value_or (tolerance_)),
          basis_rows (dimension_, std::valarray<float> (zero, dimension_)),
          vertex_rows (dimension_, std::valarray<float> (zero, dimension_)), work_rows (dimension_)
    {
        jassert (dimension > 1);
        jassert (tolerance >= zero);
        jassert (pivot_tolerance >= zero);
        for (std::size_t row = 0; row < dimension; ++row)
        {
            const bool full_row = row == 0 || row + 1 == dimension;
            work_rows[row].resize (full_row ? dimension : dimension - 1, zero);
        }
    }

    // Chooses and orients d + 1 vertices from [first, last), creates the simplex
    // facets and hands every other point to them. False, with no facet made, when
    // the points hold no d + 1 affinely independent points (within the tolerance).
    bool build_simplex (It first, It last)
    {
        if (first == last)
            return false;

        std::list<It> candidates;
        std::vector<It> chosen;
        chosen.reserve (dimension + 1);
        chosen.push_back (first);
        for (It point = std::next (first); point != last; ++point)
            candidates.push_back (point);

        // Seed with the point farthest from the first one; the first goes back into the pool.
        if (!steal_best (candidates, chosen))
            return false;
        candidates.push_back (first);
        chosen.front() = chosen.back();
        chosen.pop_back();

        for (std::size_t vertex = 0; vertex < dimension; ++vertex)
            if (!steal_best (candidates, chosen))
                return false;
        jassert (chosen.size() == dimension + 1);

        // Orient so that each facet's normal points away from the opposite vertex.
        const auto& apex = chosen[dimension];
        for (std::size_t row = 0; row < dimension; ++row)
            for (std::size_t c = 0; c < dimension; ++c)
                basis_rows[row][c] = coordinate (chosen[row], c) - coordinate (apex, c);
        if (det (basis_rows, dimension) > zero)
            std::swap (chosen.front(), chosen.back());

        for (std::size_t k = 0; k <= dimension; ++k)
        {
            facet simplex_facet;
            simplex_facet.vertices.reserve (dimension);
            simplex_facet.neighbours.reserve (dimension);
            for (std::size_t j = 0; j <= dimension; ++j)
            {
                if (j == k)
                    continue;
                simplex_facet.vertices.push_back (chosen[j]);
                simplex_facet.neighbours.push_back (j);
            }
            if ((dimension - k) % 2 == 0)
            {
                std::swap (simplex_facet.vertices.front(), simplex_facet.vertices.back());
                std::swap (simplex_facet.neighbours.front(), simplex_facet.neighbours.back());
            }
            simplex_facet.normal = std::valarray<float> (zero, dimension);
            facets.push_back (std::move (simplex_facet));
            set_hyperplane_equation (facets.back());
            rank (partition (facets.back(), candidates), k);
        }
        // What is left lies inside the simplex or on it.
        return true;
    }

    // Adds the farthest outside point of the farthest facet until no facet has an
    // outside point left.
    void expand_hull()
    {
        std::list<It> candidates;
        std::vector<std::size_t> new_facets;
        while (!facet_queue.empty())
        {
            jassert (facet_queue.size() == queue_entries.size());
            const std::size_t farthest = std::prev (facet_queue.end())->second;
            auto& outside = facets[farthest].outside_points;
            jassert (!outside.empty());
            if (outside.empty())
            {
                dequeue_facet (farthest);
                continue;
            }
            const It apex = outside.front();
            outside.pop_front();

            const bool apex_sees_facet = process_visibles (candidates, new_facets, farthest, apex);
            jassert (apex_sees_facet);
            juce::ignoreUnused (apex_sees_facet);

            visited.clear();
            visible.clear();
            jassert (open_ridges.empty());
            open_ridges.clear();

            for (const auto index : new_facets)
                rank (partition (facets[index], candidates), index);
            new_facets.clear();
            // These lie inside the new hull or on it.
            candidates.clear();
        }
        jassert (queue_entries.empty());
    }

    // Moves the last facets into the slots freed during the run, so that `facets`
    // holds exactly the hull, and fixes the neighbour links of the moved facets.
    void compact_facets()
    {
        for (const auto slot : free_facets)
        {
            const std::size_t last_index = facets.size() - 1;
            if (slot != last_index)
            {
                facets[slot] = std::move (facets.back());
                for (const auto neighbour : facets[slot].neighbours)
                {
                    auto& links = facets[neighbour].neighbours;
                    const auto link = std::find (links.begin(), links.end(), last_index);
                    if (link != links.end())
                        *link = slot;
                }
            }
            facets.pop_back();
        }
        free_facets.clear();
        facets.shrink_to_fit();
    }

    // Checks a finished (compacted) hull: every pair of neighbours is locally
    // convex, the mean of the vertices lies strictly inside every facet, and the
    // ray from that inner point through the centre of facet 0 leaves the hull
    // through no other facet. False at the first failed test.
    bool verify_hull()
    {
        for (std::size_t f_index = 0; f_index < facets.size(); ++f_index)
        {
            const auto& f = facets[f_index];
            for (const auto neighbour_index : f.neighbours)
            {
                const auto& g = facets[neighbour_index];
                float alignment = zero;
                for (std::size_t i = 0; i < dimension; ++i)
                    alignment += f.normal[i] * g.normal[i];
                if (!(alignment < one))
                    continue;
                // The one vertex of g that f does not share must not lie above f.
                const auto link = std::find (g.neighbours.begin(), g.neighbours.end(), f_index);
                if (link == g.neighbours.end())
                    continue;
                const auto k = static_cast<std::size_t> (link - g.neighbours.begin());
                if (signed_distance (f, g.vertices[k]) > tolerance)
                    return false;
            }
        }

        std::vector<It> hull_vertices;
        for (const auto& f : facets)
            hull_vertices.insert (hull_vertices.end(), f.vertices.begin(), f.vertices.end());
        std::sort (hull_vertices.begin(), hull_vertices.end());
        hull_vertices.erase (std::unique (hull_vertices.begin(), hull_vertices.end()), hull_vertices.end());
        jassert (!hull_vertices.empty());
        if (hull_vertices.empty())
            return false;

        std::valarray<float> inner (zero, dimension);
        for (const auto& vertex : hull_vertices)
            for (std::size_t c = 0; c < dimension; ++c)
                inner[c] += coordinate (vertex, c);
        inner /= static_cast<float> (hull_vertices.size());

        const auto& first_facet = facets.front();
        if (!(signed_distance (first_facet, inner) < zero))
            return false;
        std::valarray<float> centre (zero, dimension);
        for (const auto& vertex : first_facet.vertices)
            for (std::size_t c = 0; c < dimension; ++c)
                centre[c] += coordinate (vertex, c);
        centre /= static_cast<float> (dimension);
        const std::valarray<float> direction = centre - inner;
        if (!(dot (first_facet.normal, direction) > zero))
            return false;

        for (std::size_t index = 1; index < facets.size(); ++index)
        {
            const auto& f = facets[index];
            const float distance = signed_distance (f, inner);
            if (!(distance < zero))
                return false;
            // A facet whose distance changes by no more than the tolerance along
            // the whole ray is parallel to it: rounding must not make it a crossing.
            const float t = dot (f.normal, direction);
            if (!(t > tolerance))
                continue;
            const std::valarray<float> crossing = inner + direction * (-distance / t);
            if (ray_crosses_facet (f, crossing))
                return false;
        }
        return true;
    }

    // Determinant of the leading n x n block of `rows` by Gaussian elimination with
    // partial pivoting; a pivot not above the pivot tolerance makes it 0. Destroys the rows.
    float det (std::vector<std::valarray<float>>& rows, std::size_t n)
    {
        jassert (n > 0);
        if (n == 0)
            return one;

        auto& products = work_rows[0];
        float result = one;
        for (std::size_t i = 0; i < n; ++i)
        {
            const auto [pivot, largest] = find_pivot (rows, i, n);
            if (!(largest > pivot_tolerance))
                return zero;
            if (pivot != i)
            {
                rows[pivot].swap (rows[i]);
                result = -result;
            }

            const float pivot_value = rows[i][i];
            for (std::size_t j = i + 1; j < n; ++j)
            {
                const float factor = rows[j][i] / pivot_value;
                for (std::size_t c = i + 1; c < n; ++c)
                    products[c] = factor * rows[i][c];
                for (std::size_t c = i + 1; c < n; ++c)
                    rows[j][c] -= products[c];
            }
            result *= pivot_value;
        }
        return result;
    }

    // offset + normal . p, summed in coordinate order starting from the offset.
    float signed_distance (const facet& f, It point) const
    {
        float sum = f.offset;
        for (std::size_t c = 0; c < dimension; ++c)
            sum += f.normal[c] * coordinate (point, c);
        return sum;
    }

    std::size_t get_dimension() const { return dimension; }
    float get_tolerance() const { return tolerance; }
    float get_pivot_tolerance() const { return pivot_tolerance; }

    // A distance tolerance above the rounding noise of distances computed from the
    // points in [first, last): two float epsilons times the sum over the
    // coordinates of their largest magnitude, and never below one epsilon. Not
    // more: facets are never merged, so a point left inside by a wider tolerance
    // can leave the finished hull slightly concave.
    static float relative_tolerance (It first, It last, std::size_t dimension)
    {
        constexpr float epsilon = std::numeric_limits<float>::epsilon();
        float extent = zero;
        for (std::size_t c = 0; c < dimension; ++c)
        {
            float largest = zero;
            for (It point = first; point != last; ++point)
                largest = std::max (largest, std::abs (coordinate (point, c)));
            extent += largest;
        }
        return std::max (epsilon, 2.0f * epsilon * extent);
    }

private:
    // A face that a new facet shares with another new facet, waiting for its partner.
    struct ridge
    {
        facet& owner;
        std::size_t owner_index;
        // Position in the owner's vertices of the one vertex not on the ridge.
        std::size_t skipped;
        // XOR over the ridge's vertices of (apex - vertex) as an unsigned value.
        std::size_t hash;
    };

    struct ridge_hash
    {
        std::size_t operator() (const ridge& r) const { return r.hash; }
    };

    struct ridge_equal
    {
        bool operator() (const ridge& a, const ridge& b) const
        {
            const auto& a_vertices = a.owner.vertices;
            const auto& b_vertices = b.owner.vertices;
            for (std::size_t i = 0; i < a_vertices.size(); ++i)
            {
                if (i == a.skipped)
                    continue;
                bool found = false;
                for (std::size_t j = 0; j < b_vertices.size() && !found; ++j)
                    found = j != b.skipped && b_vertices[j] == a_vertices[i];
                if (!found)
                    return false;
            }
            return true;
        }
    };

    using queue_type = std::multimap<float, std::size_t>;

    static float coordinate (It point, std::size_t c) { return (*point)[c]; }

    // Partial pivoting: the row j >= column (of the first n) with the largest
    // magnitude in that column, the first of equal ones, and that magnitude.
    static std::pair<std::size_t, float>
    find_pivot (const std::vector<std::valarray<float>>& rows, std::size_t column, std::size_t n)
    {
        std::size_t pivot = column;
        float largest = std::abs (rows[column][column]);
        for (std::size_t j = column + 1; j < n; ++j)
        {
            const float magnitude = std::abs (rows[j][column]);
            if (magnitude > largest)
            {
                largest = magnitude;
                pivot = j;
            }
        }
        return {pivot, largest};
    }

    float dot (const std::valarray<float>& a, const std::valarray<float>& b) const
    {
        float sum = zero;
        for (std::size_t c = 0; c < dimension; ++c)
            sum += a[c] * b[c];
        return sum;
    }

    float signed_distance (const facet& f, const std::valarray<float>& point) const
    {
        float sum = f.offset;
        for (std::size_t c = 0; c < dimension; ++c)
            sum += f.normal[c] * point[c];
        return sum;
    }

    static std::size_t ridge_term (It apex, It vertex) { return static_cast<std::size_t> (apex - vertex); }

    void set_hyperplane_equation (facet& f)
    {
        for (std::size_t i = 0; i < dimension; ++i)
            for (std::size_t c = 0; c < dimension; ++c)
                vertex_rows[i][c] = coordinate (f.vertices[i], c);
        // Column j now holds vertex j.
        for (std::size_t i = 0; i < dimension; ++i)
            for (std::size_t c = i + 1; c < dimension; ++c)
                std::swap (vertex_rows[i][c], vertex_rows[c][i]);

        for (std::size_t row = 0; row < dimension; ++row)
            basis_rows[row] = vertex_rows[row];
        f.offset = -det (basis_rows, dimension);

        // Cofactors: the determinant with coordinate row i replaced by ones.
        float sum = zero;
        for (std::size_t i = 0; i < dimension; ++i)
        {
            for (std::size_t row = 0; row < dimension; ++row)
            {
                if (row == i)
                    basis_rows[row] = one;
                else
                    basis_rows[row] = vertex_rows[row];
            }
            f.normal[i] = det (basis_rows, dimension);
            sum += f.normal[i] * f.normal[i];
        }
        const float length = std::sqrt (sum);
        f.normal /= length;
        f.offset /= length;
    }

    // Moves the candidate farthest from the affine hull of `chosen` into `chosen`.
    // False when no candidate lies above distance 0 or the chosen points are
    // rank-deficient within the tolerance.
    bool steal_best (std::list<It>& candidates, std::vector<It>& chosen)
    {
        jassert (!chosen.empty());
        if (chosen.empty())
            return false;
        const std::size_t k = chosen.size() - 1;
        jassert (k < dimension);
        if (k >= dimension)
            return false;

        auto& origin = basis_rows[k];
        for (std::size_t c = 0; c < dimension; ++c)
            origin[c] = coordinate (chosen[k], c);
        for (std::size_t j = 0; j < k; ++j)
            for (std::size_t c = 0; c < dimension; ++c)
                vertex_rows[j][c] = coordinate (chosen[j], c) - origin[c];

        // Householder QR of the difference rows; each row becomes its reflection
        // vector u with u . u = 2.
        for (std::size_t j = 0; j < k; ++j)
        {
            auto& u = vertex_rows[j];
            float sum = zero;
            for (std::size_t c = j; c < dimension; ++c)
                sum += u[c] * u[c];
            const float norm = std::sqrt (sum);
            if (!(norm > tolerance))
                return false;
            const float x = u[j];
            const float l = (std::abs (x) + norm) * norm;
            if (!(l > tolerance))
                return false;
            u[j] = x > zero ? x + norm : x - norm;
            const float scale = one / std::sqrt (l);
            for (std::size_t c = j; c < dimension; ++c)
                u[c] *= scale;
            for (std::size_t m = j + 1; m < k; ++m)
                reflect (u, j, vertex_rows[m]);
        }

        // Orthonormal basis of the span of the differences: Q e_i.
        for (std::size_t i = 0; i < k; ++i)
        {
            auto& q = basis_rows[i];
            q = zero;
            q[i] = one;
            for (std::size_t j = k; j-- > 0;)
                reflect (vertex_rows[j], j, q);
        }

        auto& difference = work_rows[0];
        auto& residual = work_rows[dimension - 1];
        auto best = candidates.end();
        float best_distance = zero;
        for (auto candidate = candidates.begin(); candidate != candidates.end(); ++candidate)
        {
            for (std::size_t c = 0; c < dimension; ++c)
                difference[c] = coordinate (*candidate, c) - origin[c];
            residual = difference;
            for (std::size_t i = 0; i < k; ++i)
            {
                const auto& q = basis_rows[i];
                const float projection = dot (difference, q);
                for (std::size_t c = 0; c < dimension; ++c)
                    residual[c] -= q[c] * projection;
            }
            const float distance = std::sqrt (dot (residual, residual));
            if (distance > best_distance)
            {
                best_distance = distance;
                best = candidate;
            }
        }
        if (best == candidates.end())
            return false;
        chosen.push_back (*best);
        candidates.erase (best);
        return true;
    }

    // row -= u (u . row) over the components from `first` on.
    void reflect (const std::valarray<float>& u, std::size_t first, std::valarray<float>& row) const
    {
        float projection = zero;
        for (std::size_t c = first; c < dimension; ++c)
            projection += u[c] * row[c];
        for (std::size_t c = first; c < dimension; ++c)
            row[c] -= u[c] * projection;
    }

    // Moves the candidates more than the tolerance above f into its outside set
    // (farthest first) and records those within the tolerance as coplanar.
    float partition (facet& f, std::list<It>& candidates)
    {
        float best = zero;
        for (auto candidate = candidates.begin(); candidate != candidates.end();)
        {
            const auto next = std::next (candidate);
            const float distance = signed_distance (f, *candidate);
            if (distance > tolerance)
            {
                if (distance > best)
                {
                    best = distance;
                    f.outside_points.splice (f.outside_points.begin(), candidates, candidate);
                }
                else
                {
                    f.outside_points.splice (f.outside_points.end(), candidates, candidate);
                }
            }
            else if (!(distance < -tolerance))
            {
                f.coplanar_points.push_back (*candidate);
            }
            candidate = next;
        }
        return best;
    }

    void rank (float&& distance, std::size_t f)
    {
        if (!(distance > tolerance))
            return;
        // A new entry goes behind the entries with an equal key.
        const auto entry = facet_queue.emplace (distance, f);
        queue_entries.emplace (f, entry);
    }

    void dequeue_facet (std::size_t f)
    {
        const auto entry = queue_entries.find (f);
        if (entry == queue_entries.end())
            return;
        facet_queue.erase (entry->second);
        queue_entries.erase (entry);
    }

    // Depth-first search for the facets visible from the apex, starting at f. Every
    // horizon ridge met on the way gets a new facet through the apex. True when f
    // is visible.
    bool process_visibles (std::list<It>& candidates,
                           std::vector<std::size_t>& new_facets,
                           std::size_t f_index,
                           It const& apex)
    {
        if (!visited.insert (f_index).second)
            return visible.count (f_index) != 0;

        facet& f = facets[f_index];
        if (!(signed_distance (f, apex) > tolerance))
            return false;

        visible.insert (f_index);
        candidates.splice (candidates.end(), f.outside_points);
        f.coplanar_points.clear();

        for (std::size_t l = 0; l < dimension; ++l)
        {
            const std::size_t g = f.neighbours[l];
            if (process_visibles (candidates, new_facets, g, apex))
                continue;

            // The ridge of f without vertices[l] is on the horizon.
            const std::size_t n_index = take_facet_slot (f);
            facet& n = facets[n_index];
            n.vertices[l] = apex;
            n.neighbours[l] = g;
            set_hyperplane_equation (n);
            new_facets.push_back (n_index);

            auto& links = facets[g].neighbours;
            const auto link = std::find (links.begin(), links.end(), f_index);
            if (link != links.end())
                *link = n_index;

            link_ridges (n, n_index, l, apex);
        }

        dequeue_facet (f_index);
        // Only now, so that no facet built during f's own search reuses f's slot.
        free_facets.insert (f_index);
        return true;
    }

    // A slot for a new facet with f's vertices (and so f's orientation).
    std::size_t take_facet_slot (const facet& f)
    {
        if (!free_facets.empty())
        {
            const auto smallest = std::prev (free_facets.end());
            const std::size_t index = *smallest;
            free_facets.erase (smallest);
            auto& slot = facets[index];
            slot.vertices = f.vertices;
            jassert (slot.vertices.size() == dimension);
            jassert (slot.neighbours.size() == dimension);
            jassert (slot.normal.size() == dimension);
            return index;
        }
        facets.push_back (facet{
            f.vertices, std::vector<std::size_t> (dimension, 0), {}, {}, std::valarray<float> (zero, dimension), zero});
        jassert (facets.back().normal.size() == dimension);
        return facets.size() - 1;
    }

    // Links n to the other new facets across its ridges through the apex; a ridge
    // whose partner is not built yet waits in open_ridges.
    void link_ridges (facet& n, std::size_t n_index, std::size_t l, It const& apex)
    {
        std::size_t all_terms = 0;
        for (std::size_t i = 0; i < dimension; ++i)
            if (i != l)
                all_terms ^= ridge_term (apex, n.vertices[i]);

        for (std::size_t skipped = 0; skipped < dimension; ++skipped)
        {
            if (skipped == l)
                continue;
            const ridge probe{n, n_index, skipped, all_terms ^ ridge_term (apex, n.vertices[skipped])};
            const auto partner = open_ridges.find (probe);
            if (partner == open_ridges.end())
            {
                open_ridges.insert (probe);
                continue;
            }
            partner->owner.neighbours[partner->skipped] = n_index;
            n.neighbours[skipped] = partner->owner_index;
            open_ridges.erase (partner);
        }
    }

    // Whether the point `crossing` on the plane of f lies within f: its barycentric
    // coordinates, solved after moving the vertices and the point off the origin
    // along the normal, all lie within 0 ... 1. A singular system is logged and
    // counts as a crossing, so that the check fails.
    bool ray_crosses_facet (const facet& f, const std::valarray<float>& crossing) const
    {
        const std::size_t d = dimension;
        std::vector<std::valarray<float>> a (d, std::valarray<float> (zero, d + 1));
        for (std::size_t r = 0; r < d; ++r)
        {
            for (std::size_t k = 0; k < d; ++k)
                a[r][k] = coordinate (f.vertices[k], r);
            a[r][d] = crossing[r];
        }

        float spread = zero;
        for (auto& row : a)
        {
            row -= row.sum() / static_cast<float> (d + 1);
            const float range = row.max() - row.min();
            spread += range * range;
        }
        const float lift = std::sqrt (spread) / 2.0f;
        for (std::size_t r = 0; r < d; ++r)
            a[r] += lift * f.normal[r];

        for (std::size_t i = 0; i < d; ++i)
        {
            const auto [pivot, largest] = find_pivot (a, i, d);
            if (!(largest > tolerance))
            {
                log_message ("1: vertex cannot match the origin after above transformations");
                return true;
            }
            if (pivot != i)
                a[pivot].swap (a[i]);
            for (std::size_t j = i + 1; j < d; ++j)
            {
                const float factor = a[j][i] / a[i][i];
                a[j][i] = zero;
                for (std::size_t c = i + 1; c <= d; ++c)
                    a[j][c] -= factor * a[i][c];
            }
        }

        std::valarray<float> weights (zero, d);
        for (std::size_t i = d; i-- > 0;)
        {
            float value = a[i][d];
            for (std::size_t c = i + 1; c < d; ++c)
                value -= a[i][c] * weights[c];
            weights[i] = value / a[i][i];
            if (weights[i] < zero || weights[i] > one)
                return false;
        }
        return true;
    }

    // To the installed JUCE logger, else to standard error.
    static void log_message (const juce::String& text) { juce::Logger::writeToLog (text); }

    static constexpr float zero = 0.0f;
    static constexpr float one = 1.0f;

    std::size_t dimension;
    float tolerance;
    float pivot_tolerance;
    std::vector<std::valarray<float>> basis_rows;
    std::vector<std::valarray<float>> vertex_rows;
    std::vector<std::valarray<float>> work_rows;

public:
    // The facets, addressed by index; the finished hull after compact_facets.
    std::deque<facet> facets;

private:
    std::set<std::size_t, std::greater<std::size_t>> free_facets;
    queue_type facet_queue;
    std::unordered_map<std::size_t, typename queue_type::iterator> queue_entries;
    std::unordered_set<std::size_t> visited;
    std::unordered_set<std::size_t> visible;
    std::unordered_set<ridge, ridge_hash, ridge_equal> open_ridges;
};
} // namespace zk::triangulation
