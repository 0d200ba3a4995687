#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "common/Log_capture.h"
#include "zk_utils/Background_work.h"

// Work started ahead runs on a thread of its own and is done once wait() returns, or once the
// work object goes; a failure in it is logged and ends nothing else.
TEST (Background_work, runs_apart_is_done_after_wait_or_destruction_and_a_failure_is_only_logged)
{
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
    std::thread::id worker;
    {
        zk::Background_work work (
            [&]
            {
                worker = std::this_thread::get_id();
                while (!release.load())
                    std::this_thread::yield();
                ++done;
            });
        // The starter goes on while the work waits.
        EXPECT_EQ (done.load(), 0);
        release = true;
        work.wait();
        EXPECT_EQ (done.load(), 1);
        EXPECT_NE (worker, std::this_thread::get_id());
        work.wait();
    }
    {
        zk::Background_work work ([&] { ++done; });
    }
    EXPECT_EQ (done.load(), 2);

    Stream_capture log;
    {
        zk::Background_work failing ([] { throw std::runtime_error ("no fonts here"); });
    }
    EXPECT_EQ (log.count_containing ("no fonts here"), 1u) << log.text();
}
