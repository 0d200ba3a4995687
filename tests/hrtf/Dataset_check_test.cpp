/*
 * Feeds hand-made HRIR lists to usable_hrirs and checks both its results: one flag for each HRIR,
 * in list order, and a log line for each rejected one. The first test sets up 100 frames and tries
 * ranges, positions and delays on both sides of the limits; the second leaves the sample buffer
 * empty.
 */
#include <sstream>

#include <gmock/gmock.h>

#include "DSP/HRTF/model/Dataset_check.h"
#include "hrtf/Hrtf_test_support.h"

namespace
{
using orvn::test::make_hrir;
using zk::orvane::model::hrtf::HRIR;

struct Case
{
    const char* what;
    HRIR hrir;
    bool usable;
};

TEST (Dataset_check, keeps_hrirs_inside_the_sample_data_and_reports_the_rest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Start 90 with 10 frames ends exactly at 100 and fits; start 91 ends at 101 and does not. At
    // the largest int32 start, adding 32767 would overflow a 32-bit sum.
    const std::vector<Case> cases{
        {"first frames", make_hrir (0, 0, 0, 10), true},
        {"last frames", make_hrir (0, 0, 90, 10), true},
        {"one past the end", make_hrir (0, 0, 91, 10), false},
        {"starts past the end", make_hrir (0, 0, 100, 1), false},
        {"negative start", make_hrir (0, 0, -1, 5), false},
        {"no frames", make_hrir (0, 0, 0, 0), false},
        {"negative count", make_hrir (0, 0, 0, -3), false},
        {"huge start", make_hrir (0, 0, std::numeric_limits<int32_t>::max(), 32767), false},
        {"non-finite azimuth", make_hrir (nan, 0, 0, 10), false},
        {"non-finite elevation", make_hrir (0, std::numeric_limits<double>::infinity(), 0, 10), false},
        {"negative delay", make_hrir (0, 0, 0, 10, -0.001, 0.0), false},
        {"non-finite delay", make_hrir (0, 0, 0, 10, 0.0, nan), false},
        {"delay of a second", make_hrir (0, 0, 0, 10, 0.0, 1.0), true},
        {"delay above a second", make_hrir (0, 0, 0, 10, 1.5, 0.0), false},
    };
    HRTFDatabase::LoadedDataset loaded;
    loaded.samples.setSize (2, 100);
    for (const auto& c : cases)
        loaded.dataset.data.push_back (c.hrir);

    std::ostringstream log;
    const auto usable = usable_hrirs (loaded, log);
    ASSERT_EQ (usable.size(), cases.size());
    int skipped = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ (usable[i], cases[i].usable) << cases[i].what;
        if (!cases[i].usable)
        {
            ++skipped;
            EXPECT_THAT (log.str(), testing::HasSubstr ("HRIR " + std::to_string (i) + " skipped")) << cases[i].what;
        }
    }
    // The newline count rules out further lines, such as one for a usable HRIR or two for one
    // rejected HRIR.
    const std::string text = log.str();
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), skipped);
}

TEST (Dataset_check, nothing_is_usable_without_sample_data)
{
    // No buffer size is set, so even well-formed ranges have no frames to lie in.
    HRTFDatabase::LoadedDataset loaded;
    loaded.dataset.data = {make_hrir (0, 0, 0, 10), make_hrir (90, 0, 10, 10)};
    std::ostringstream log;
    EXPECT_EQ (usable_hrirs (loaded, log), std::vector<bool> ({false, false}));
}
} // namespace
