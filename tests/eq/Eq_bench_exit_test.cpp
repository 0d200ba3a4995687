// The EQ benchmark program run to its end, as a user runs it: its exit once crashed in
// the framework's shutdown. In sanitizer builds the program is instrumented too, so a
// use of memory freed at exit, or a race there, fails the run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Child_process.h"

namespace
{
struct Bench_run
{
    const char* what;
    std::vector<std::string> arguments;
};

const Bench_run runs[] = {
    {"listing its cases", {"--benchmark_list_tests"}},
    {"one case", {"--benchmark_filter=BM_output_eqs_svf_side_by_side$", "--benchmark_min_time=0.01"}},
    {"two cases, each with its own runtime",
     {"--benchmark_filter=BM_output_eqs_biquad(_side_by_side)?$", "--benchmark_min_time=0.01"}},
};
} // namespace

TEST (Unit, the_eq_benchmark_program_exits_zero_after_listing_or_running_its_cases)
{
    for (const auto& run : runs)
    {
        std::vector<std::string> command{EQ_BENCH_PROGRAM};
        command.insert (command.end(), run.arguments.begin(), run.arguments.end());
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            int status = -1;
            const auto output = orvn_test::run_command (command, &status);
            EXPECT_EQ (status, 0) << run.what << ", run " << attempt + 1 << ":\n" << output;
        }
    }
}
