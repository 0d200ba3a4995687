/*
 * Tests how a response is split into runs of partitions whose sizes grow with their distance from
 * the start. The first tests pass fixed cost functions to plan(), so the chosen runs and their
 * price can be worked out by hand. The later ones call the micro benchmarks, or plan() without
 * costs, and look at the Partition_planer_wisdom singleton that keeps measured costs. That cache
 * is shared by tests and threads, so it is read under its mutex, and stored costs are compared
 * before and after a plan instead of assuming an empty start.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qx_dsp_convolver/FFTProcessorVDSP.h"
#include "qx_dsp_convolver/Partition_planer.h"
#include "qx_dsp_convolver/Partition_planer_wisdom.h"
#include "qx_dsp_convolver/micro_benchmarks.h"

namespace
{
using qx::dsp::Partition_planer;
using Plan = Partition_planer::Plan;
using FFT = qx::dsp::fft::FFTProcessorVDSP;

constexpr size_t B = 64;

// Costs in blocks of B: products that grow with the square of their size, cheap
// transforms and dear per-partition additions favour growing partitions.
double fft (size_t x)
{
    // Integer division makes sizes below B free, which happens when the coverage test plans with
    // blocks of 8.
    return 0.01 * static_cast<double> (x / B);
}
double cma (size_t x)
{
    const double blocks = static_cast<double> (x) / B;
    return blocks * blocks;
}
double ma (size_t)
{
    return 100.0;
}

const Partition_planer::Costs growing_costs{fft, cma, ma};
// In the eight-block test, two transforms at 1e6 each outweigh whatever larger partitions could
// save in additions.
const Partition_planer::Costs uniform_costs{[] (size_t) { return 1e6; }, cma, ma};

std::vector<std::pair<int, int>> runs (const Plan& plan)
{
    std::vector<std::pair<int, int>> result;
    for (const auto& run : plan.blocks)
        result.emplace_back (run.count, run.size);
    return result;
}

using Runs = std::vector<std::pair<int, int>>;

TEST (Partition_planer, eight_blocks_take_one_growing_partition_per_size_when_additions_dominate)
{
    const Plan plan = Partition_planer::plan (8 * B, B, growing_costs);
    EXPECT_EQ (runs (plan), (Runs{{2, 1}, {1, 2}, {1, 4}}));
    EXPECT_EQ (plan.length, 8 * B);
    EXPECT_EQ (plan.block_size, B);
    // One term for each partition after the first: 204 for the second of size 1, 232.08 for size 2
    // and 480.16 for size 4, 916.24 in total. Eight partitions of size 1 would cost 7 * 204 =
    // 1428.
    const double expected = (cma (2 * B) + 2 * ma (B)) + (cma (4 * B) + 2 * fft (4 * B) + cma (4 * B) + 2 * ma (B)) +
                            (cma (8 * B) + 2 * fft (8 * B) + cma (4 * B) + 4 * ma (B));
    EXPECT_DOUBLE_EQ (plan.cost, expected);
}

// 515 samples round up to 9 blocks. The larger runs stay as they were and the ninth block goes to
// the front: 3 + 2 + 4.
TEST (Partition_planer, length_not_a_multiple_of_the_block_adds_a_partition_to_the_first_run)
{
    const Plan plan = Partition_planer::plan (8 * B + 3, B, growing_costs);
    EXPECT_EQ (runs (plan), (Runs{{3, 1}, {1, 2}, {1, 4}}));
    EXPECT_EQ (plan.length, 9 * B);
}

TEST (Partition_planer, path_that_overshoots_plans_more_than_the_response)
{
    const Plan plan = Partition_planer::plan (7 * B, B, growing_costs);
    EXPECT_EQ (runs (plan), (Runs{{2, 1}, {1, 2}, {1, 4}}));
    // The runs cover 2 + 2 + 4 = 8 blocks for a response of 7, and length reports what is covered,
    // not what was asked for.
    EXPECT_EQ (plan.length, 8 * B);
}

TEST (Partition_planer, dear_transforms_keep_one_size_throughout)
{
    const Plan plan = Partition_planer::plan (8 * B, B, uniform_costs);
    EXPECT_EQ (runs (plan), (Runs{{8, 1}}));
    EXPECT_DOUBLE_EQ (plan.cost, 7 * (cma (2 * B) + 2 * ma (B)));
}

struct Short_case
{
    size_t ir_length;
    Runs expected;
    size_t expected_length;
};

class Partition_planer_short_responses : public ::testing::TestWithParam<Short_case>
{
};

TEST_P (Partition_planer_short_responses, give_a_single_run_of_size_one)
{
    const auto& [ir_length, expected, expected_length] = GetParam();
    const Plan plan = Partition_planer::plan (ir_length, B, growing_costs);
    EXPECT_EQ (runs (plan), expected);
    EXPECT_EQ (plan.length, expected_length);
    // The price is the same for one partition or two: 2 * 0.02 + 4 + 200 = 204.04.
    EXPECT_DOUBLE_EQ (plan.cost, 2 * fft (2 * B) + cma (2 * B) + 2 * ma (B));
}

// An empty response still gets one partition, and B + 1 is the first length that needs a second.
INSTANTIATE_TEST_SUITE_P (Below_two_blocks,
                          Partition_planer_short_responses,
                          ::testing::Values (Short_case{0, {{1, 1}}, B},
                                             Short_case{1, {{1, 1}}, B},
                                             Short_case{B, {{1, 1}}, B},
                                             Short_case{B + 1, {{2, 1}}, 2 * B},
                                             Short_case{2 * B - 1, {{2, 1}}, 2 * B}));

class Partition_planer_coverage : public ::testing::TestWithParam<size_t>
{
};

TEST_P (Partition_planer_coverage, plan_covers_the_response_with_growing_power_of_two_runs)
{
    for (const size_t block_size : {8u, 64u, 1024u})
        for (const auto& costs : {growing_costs, uniform_costs})
        {
            const size_t ir_length = GetParam();
            const Plan plan = Partition_planer::plan (ir_length, block_size, costs);
            ASSERT_FALSE (plan.blocks.empty());
            EXPECT_EQ (plan.blocks.front().size, 1);
            // Start of the current run in samples, advanced after the checks. The first run starts
            // at 0, so std::max is what lets its single-block size through.
            size_t length = 0;
            for (size_t i = 0; i < plan.blocks.size(); ++i)
            {
                const auto& run = plan.blocks[i];
                EXPECT_GT (run.count, 0);
                EXPECT_EQ (run.size & (run.size - 1), 0) << "power of two";
                if (i > 0)
                {
                    EXPECT_GT (run.size, plan.blocks[i - 1].size);
                }
                // A partition never starts before its own size in blocks.
                EXPECT_LE (static_cast<size_t> (run.size) * block_size, std::max (length, block_size));
                length += static_cast<size_t> (run.count) * run.size * block_size;
            }
            EXPECT_EQ (plan.length, length);
            EXPECT_GE (plan.length, ir_length);
        }
}

INSTANTIATE_TEST_SUITE_P (Lengths, Partition_planer_coverage, ::testing::Values (1u, 100u, 1000u, 4097u, 48000u));

TEST (Micro_benchmarks, sizes_above_131071_are_priced_out_without_measuring)
{
    auto& wisdom = qx::dsp::Partition_planer_wisdom::instance();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ (qx::dsp::micro_benchmarks::fft_cost<FFT> (262144), 1000000.0);
    EXPECT_EQ (qx::dsp::micro_benchmarks::complex_multiply_add_cost<FFT> (131072), 1000000.0);
    EXPECT_EQ (qx::dsp::micro_benchmarks::multiply_add_cost<FFT> (131072), 1000000.0);
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "");
    const std::lock_guard<std::mutex> lock (wisdom.mutex);
    // count() looks without inserting, unlike operator[], so the check leaves the cache as it was.
    EXPECT_EQ (wisdom.fft_costs.count ({"v", 262144}), 0u);
    EXPECT_EQ (wisdom.multiply_add_costs.count ({"v", 131072}), 0u);
}

TEST (Micro_benchmarks, costs_are_measured_once_and_stored_under_the_processor_kind)
{
    // Called before the capture starts, since a first measurement may print. The exact match below
    // points to the cache, because a fresh timing would hardly agree to the last bit.
    const double first = qx::dsp::micro_benchmarks::fft_cost<FFT> (256);
    EXPECT_GT (first, 0.0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ (qx::dsp::micro_benchmarks::fft_cost<FFT> (256), first);
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "");

    auto& wisdom = qx::dsp::Partition_planer_wisdom::instance();
    const std::lock_guard<std::mutex> lock (wisdom.mutex);
    EXPECT_EQ (wisdom.fft_costs.at ({"v", 256}), first);
}

// Takes the mutex itself, so a caller must not already hold it: std::mutex is not recursive.
size_t stored_costs()
{
    auto& wisdom = qx::dsp::Partition_planer_wisdom::instance();
    const std::lock_guard<std::mutex> lock (wisdom.mutex);
    return wisdom.fft_costs.size() + wisdom.complex_multiply_add_costs.size() + wisdom.multiply_add_costs.size();
}

TEST (Partition_planer, second_plan_with_the_same_block_size_measures_nothing_new)
{
    const Plan first = Partition_planer::plan (20000, 128);
    // Counted after the first plan, whose measurements must already include each cost that the
    // longer second plan asks for.
    const size_t measured = stored_costs();

    ::testing::internal::CaptureStdout();
    const Plan second = Partition_planer::plan (30000, 128);
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (stored_costs(), measured);
    EXPECT_GE (second.length, 30000u);
    EXPECT_GE (first.length, 20000u);
}

TEST (Partition_planer, concurrent_planning_shares_one_cache_safely)
{
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes its own element and nothing reallocates; the joins
    // come before the reads.
    std::vector<Plan> plans (4);
    // The shift alternates blocks of 32 and 64, so threads compete both for the same costs and for
    // different ones. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < plans.size(); ++i)
        threads.emplace_back ([i, &plans] { plans[i] = Partition_planer::plan (6000 + 1000 * i, 32u << (i % 2)); });
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < plans.size(); ++i)
        EXPECT_GE (plans[i].length, 6000 + 1000 * i);
}
} // namespace
