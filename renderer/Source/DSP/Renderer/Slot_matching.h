#pragma once

#include <array>
#include <bit>
#include <cstddef>

namespace zk
{
// Which corner of a newly hit triangle each of the three gain slots of a source
// takes: perm[j] is a position (0, 1 or 2) in `new_indices`. A speaker that was in
// slot j and is also a corner of the new triangle stays in slot j, so its gain
// ramps smoothly; the remaining corners fill the other slots in ascending order.
// `old_vertices` holds -1 for an empty slot.
// Inline: it runs for every moving source in every block.
inline std::array<int, 3> match_slots (const std::array<int, 3>& old_vertices,
                                       const std::array<std::size_t, 3>& new_indices) noexcept
{
    // Taken positions as bits and one variable per slot, so that the whole match stays
    // in registers.
    unsigned taken = 0;
    const auto keep = [&] (int vertex)
    {
        if (vertex < 0)
            return -1;
        for (int position = 0; position < 3; ++position)
            if (new_indices[static_cast<std::size_t> (position)] == static_cast<std::size_t> (vertex) &&
                (taken & (1u << position)) == 0)
            {
                taken |= 1u << position;
                return position;
            }
        return -1;
    };
    // The lowest position not taken, for a slot still open.
    const auto fill = [&] (int& position)
    {
        if (position != -1)
            return;
        position = std::countr_one (taken);
        taken |= 1u << position;
    };
    int first = keep (old_vertices[0]);
    int second = keep (old_vertices[1]);
    int third = keep (old_vertices[2]);
    fill (first);
    fill (second);
    fill (third);
    return {first, second, third};
}
} // namespace zk
