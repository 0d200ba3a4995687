#pragma once

#include <array>
#include <cstddef>

namespace zk
{
// Which corner of a newly hit triangle each of the three gain slots of a source
// takes: perm[j] is a position (0, 1 or 2) in `new_indices`. A speaker that was in
// slot j and is also a corner of the new triangle stays in slot j, so its gain
// ramps smoothly; the remaining corners fill the other slots in ascending order.
// `old_vertices` holds -1 for an empty slot.
std::array<int, 3> match_slots (const std::array<int, 3>& old_vertices,
                                const std::array<std::size_t, 3>& new_indices) noexcept;
} // namespace zk
