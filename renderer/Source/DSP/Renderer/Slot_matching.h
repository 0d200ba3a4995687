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
    // Taken positions as bits, so that the whole match stays in registers.
    unsigned taken = 0;
    std::array<int, 3> perm{-1, -1, -1};
    for (int slot = 0; slot < 3; ++slot)
    {
        if (old_vertices[slot] < 0)
            continue;
        for (int position = 0; position < 3; ++position)
        {
            if (new_indices[position] == static_cast<std::size_t> (old_vertices[slot]) &&
                (taken & (1u << position)) == 0)
            {
                perm[slot] = position;
                taken |= 1u << position;
                break;
            }
        }
    }
    // The lowest position not taken, for each slot still open.
    for (int slot = 0; slot < 3; ++slot)
    {
        if (perm[slot] != -1)
            continue;
        perm[slot] = std::countr_one (taken);
        taken |= 1u << perm[slot];
    }
    return perm;
}
} // namespace zk
