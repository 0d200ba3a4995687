/*
 * Runs for_each_combination over the numbers 0 to n - 1 and checks that it visits each subset of k
 * elements exactly once, in ascending order, and leaves the sequence as it found it. The number of
 * visits is compared with the binomial coefficient, and a set of the subsets seen exposes repeats.
 * The parameter pairs cover empty, full and oversized choices as well as ordinary ones.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

#include "orvn_geometry/Combinations.h"

namespace
{
std::size_t binomial (std::size_t n, std::size_t k)
{
    std::size_t result = 1;
    // Multiplying before dividing keeps each division exact: for n = 7, k = 3 the result goes 5,
    // 15, 35. For k = n + 1 the unsigned difference wraps and the first factor becomes 0, so n =
    // 2, k = 3 gives 0.
    for (std::size_t i = 1; i <= k; ++i)
        result = result * (n - k + i) / i;
    return result;
}

class Combinations : public testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P (Combinations, visit_every_subset_once_and_restore_the_sequence)
{
    const auto [n, k] = GetParam();
    std::vector<int> sequence (static_cast<std::size_t> (n));
    std::iota (sequence.begin(), sequence.end(), 0);
    const auto original = sequence;

    std::set<std::vector<int>> seen;
    std::size_t visits = 0;
    orvn::detail::for_each_combination (sequence.begin(),
                                        sequence.begin() + k,
                                        sequence.end(),
                                        [&] (auto first, auto last)
                                        {
                                            // Copied at once, because the range points into the
                                            // sequence, which the algorithm rearranges between
                                            // visits.
                                            const std::vector<int> chosen (first, last);
                                            EXPECT_TRUE (std::is_sorted (chosen.begin(), chosen.end()));
                                            seen.insert (chosen);
                                            ++visits;
                                        });

    EXPECT_EQ (visits, binomial (static_cast<std::size_t> (n), static_cast<std::size_t> (k)));
    // A set drops duplicates, so equal sizes mean that no subset came twice; with the right number
    // of visits, none is missing either.
    EXPECT_EQ (seen.size(), visits);
    EXPECT_EQ (sequence, original);
}

// Choosing 0 elements still means one visit, with an empty subset, while choosing 3 from 2 means
// none. The largest case, 3 from 12, makes 220 visits.
INSTANTIATE_TEST_SUITE_P (Combinations,
                          Combinations,
                          testing::Values (std::pair{0, 0},
                                           std::pair{3, 0},
                                           std::pair{2, 3},
                                           std::pair{3, 3},
                                           std::pair{4, 3},
                                           std::pair{7, 3},
                                           std::pair{12, 3},
                                           std::pair{9, 1},
                                           std::pair{8, 5}));
} // namespace
