/*
 * Derives a triangle's plane from three indexed points; swapping two of the indices turns the
 * normal and offset round.
 */
#include "Triangle.h"

namespace zk::triangulation
{
Triangle::Triangle (std::size_t i0, std::size_t i1, std::size_t i2, const std::vector<Vec3f>& points)
    : indices{i0, i1, i2}, vertices{points.at (i0), points.at (i1), points.at (i2)}
{
    normal = math::normalized_or_zero (glm::cross (vertices[1] - vertices[0], vertices[2] - vertices[0]));
    offset = glm::dot (normal, vertices[0]);
}
} // namespace zk::triangulation
