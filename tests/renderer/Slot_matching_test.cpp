/*
 * Tests zk::match_slots, which places the three speakers of a new triangle into the slots of the
 * old one. A speaker found in both keeps its slot, and the slots left over take the remaining
 * speakers in order.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "DSP/Renderer/Slot_matching.h"

namespace
{
struct Slot_case
{
    std::array<int, 3> old_vertices;
    std::array<std::size_t, 3> new_indices;
    // For each old slot, the index into new_indices of the speaker it takes. Old 0, 1, 2 and new
    // 1, 3, 0 give 2, 0, 1: speakers 0 and 1 stay, and slot 2 takes speaker 3.
    std::array<int, 3> perm;
};

void PrintTo (const Slot_case& c, std::ostream* os)
{
    *os << "old " << c.old_vertices[0] << " " << c.old_vertices[1] << " " << c.old_vertices[2] << " new "
        << c.new_indices[0] << " " << c.new_indices[1] << " " << c.new_indices[2];
}

class Slot_matching : public ::testing::TestWithParam<Slot_case>
{
};

TEST_P (Slot_matching, Keeps_shared_speakers_in_their_slots)
{
    const auto& c = GetParam();
    EXPECT_EQ (zk::match_slots (c.old_vertices, c.new_indices), c.perm);
}

// Speakers A..D, X, Y are 0..3, 8, 9.
INSTANTIATE_TEST_SUITE_P (Triangles,
                          Slot_matching,
                          ::testing::Values (Slot_case{{0, 1, 2}, {1, 3, 0}, {2, 0, 1}},
                                             Slot_case{{-1, -1, -1}, {4, 5, 6}, {0, 1, 2}},
                                             Slot_case{{8, 9, 0}, {0, 1, 2}, {1, 2, 0}},
                                             Slot_case{{2, 0, 1}, {0, 1, 2}, {2, 0, 1}},
                                             Slot_case{{7, 8, 9}, {0, 1, 2}, {0, 1, 2}},
                                             // Never reached by the mixer, but still a permutation.
                                             Slot_case{{1, 1, -1}, {0, 1, 2}, {1, 0, 2}}));

TEST (Slot_matching, Always_gives_a_permutation)
{
    for (int a = -1; a < 5; ++a)
        for (int b = -1; b < 5; ++b)
            for (int c = -1; c < 5; ++c)
            {
                auto perm = zk::match_slots ({a, b, c}, {3, 0, 2});
                // Sorted, a permutation is exactly 0, 1, 2; a repeated index would use one speaker
                // twice and drop another. The loops include repeated and -1 vertices.
                std::sort (perm.begin(), perm.end());
                EXPECT_EQ (perm, (std::array<int, 3>{0, 1, 2})) << a << b << c;
            }
}
} // namespace
