#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "zk_utils/Settings_save_throttle.h"

namespace
{
// A throttle on a clock the test moves by hand: its own timer never gets a message loop to
// fire on, so every save below comes from a request, from save_if_due or from the destructor.
struct Settings_save_throttle_test : ::testing::Test
{
    juce::uint32 now = 50000;
    int value = 0;
    std::vector<int> saved;
    std::unique_ptr<Settings_save_throttle> throttle =
        std::make_unique<Settings_save_throttle> ([this] { saved.push_back (value); }, 1000, [this] { return now; });

    void set (int v)
    {
        value = v;
        throttle->request();
    }
};

TEST_F (Settings_save_throttle_test, the_first_request_saves_at_once_and_a_burst_saves_its_last_value_a_second_later)
{
    set (1);
    EXPECT_EQ (saved, std::vector<int> ({1}));
    EXPECT_FALSE (throttle->is_pending());

    for (int v = 2; v <= 5; ++v)
    {
        now += 100;
        set (v);
    }
    EXPECT_EQ (saved, std::vector<int> ({1})) << "the burst waits";
    EXPECT_TRUE (throttle->is_pending());

    now = 50999;
    throttle->save_if_due();
    EXPECT_EQ (saved, std::vector<int> ({1})) << "a millisecond early";

    now = 51000;
    throttle->save_if_due();
    EXPECT_EQ (saved, std::vector<int> ({1, 5})) << "one more save, of the last value";
    EXPECT_FALSE (throttle->is_pending());

    now = 60000;
    throttle->save_if_due();
    EXPECT_EQ (throttle->save_count(), 2) << "nothing was waiting";

    // After a quiet interval a request saves at once again.
    set (6);
    EXPECT_EQ (saved, std::vector<int> ({1, 5, 6}));
}

TEST_F (Settings_save_throttle_test, the_interval_counts_from_the_last_save_also_across_the_clocks_wrap)
{
    now = 0xffffff00u;
    set (1);
    now += 600; // past the wrap
    set (2);
    EXPECT_EQ (saved, std::vector<int> ({1}));
    now += 399;
    throttle->save_if_due();
    EXPECT_EQ (saved, std::vector<int> ({1}));
    now += 1;
    throttle->save_if_due();
    EXPECT_EQ (saved, std::vector<int> ({1, 2}));
}

TEST_F (Settings_save_throttle_test, a_request_still_waiting_is_saved_by_flush_or_when_the_throttle_goes)
{
    set (1);
    now += 10;
    set (2);
    throttle->flush();
    EXPECT_EQ (saved, std::vector<int> ({1, 2}));
    throttle->flush();
    EXPECT_EQ (saved, std::vector<int> ({1, 2})) << "nothing waits any more";

    now += 10;
    set (3);
    now += 10;
    set (4);
    EXPECT_EQ (saved, std::vector<int> ({1, 2}));
    throttle.reset();
    EXPECT_EQ (saved, std::vector<int> ({1, 2, 4}));
}
} // namespace
