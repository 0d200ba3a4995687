/*
 * Exercises pooled jobs that share one master driven by a timer. Most tests call the master's
 * timerCallback by hand, so that each call is one tick and passes can be counted exactly; one lets
 * the real timer run by pumping the message loop. The number of live masters outlasts a single
 * test, so tests that depend on it first wait until none is left.
 */
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "Network/PooledThread.h"
#include "ui/Message_loop.h"

namespace
{
using zk::network::PooledThread;

// Records the tick of each run in a shared list; may add a back-off during its first run.
class Counting_job : public PooledThread
{
public:
    Counting_job (std::vector<std::string>& log_, std::string name_, int first_back_off_ = 0)
        : log (log_), name (std::move (name_)), first_back_off (first_back_off_)
    {
    }
    // Has to happen in the derived destructor: once its body ends, log and name are gone and run
    // no longer resolves to this override.
    ~Counting_job() override { stop_runs(); }

    void run() override
    {
        log.push_back (name);
        // Only the first run adds the back-off, so later runs come at the job's normal pace.
        if (runs++ == 0)
            countdown_ms += first_back_off;
    }

    std::vector<std::string>& log;
    std::string name;
    int first_back_off;
    int runs = 0;
};

// Lets the deletions of masters that were handed to the message thread happen, however long a
// loaded machine takes to get to them.
bool no_master_left()
{
    return orvn_test::pump_until ([] { return PooledThread::MasterThread::live_masters() == 0; });
}

struct Back_off_case
{
    int back_off_ms;
    int ticks_until_next_run;
};

void PrintTo (const Back_off_case& given, std::ostream* out)
{
    *out << given.back_off_ms << " ms";
}

class Pooled_back_off : public ::testing::TestWithParam<Back_off_case>
{
};

TEST_P (Pooled_back_off, a_job_runs_again_after_its_back_off_rounded_up_to_whole_ticks)
{
    std::vector<std::string> log;
    Counting_job job (log, "job", GetParam().back_off_ms);
    job.start();
    // The message loop is not pumped in this test, so the direct calls below are the only ticks
    // the job sees.
    auto& master = job.get_master();

    master.timerCallback();
    ASSERT_EQ (job.runs, 1);
    int ticks = 0;
    // Counts the ticks up to and including the one that brings the second run. The cap of 100
    // turns a job that stays idle into a failed expectation instead of a hang.
    while (job.runs == 1 && ticks < 100)
    {
        master.timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, GetParam().ticks_until_next_run);
}

INSTANTIATE_TEST_SUITE_P (PooledThread,
                          Pooled_back_off,
                          ::testing::Values (Back_off_case{100, 5}, Back_off_case{150, 8}, Back_off_case{199, 10}),
                          [] (const auto& info) { return "back_off_" + std::to_string (info.param.back_off_ms); });

TEST (PooledThread, only_started_jobs_that_are_not_exiting_run_newest_first)
{
    std::vector<std::string> log;
    Counting_job first (log, "first");
    Counting_job unstarted (log, "unstarted");
    Counting_job exiting (log, "exiting");
    Counting_job last (log, "last");
    first.start();
    exiting.start();
    last.start();
    // Set directly, so the job keeps its started flag and its place among the jobs; the flag alone
    // has to keep it from running.
    exiting.should_exit = true;

    first.get_master().timerCallback();
    first.get_master().timerCallback();

    EXPECT_EQ (log, (std::vector<std::string>{"last", "first", "last", "first"}));
    EXPECT_TRUE (exiting.started);
}

TEST (PooledThread, after_the_last_job_a_new_job_gets_a_fresh_twenty_millisecond_master)
{
    ASSERT_TRUE (no_master_left());
    std::vector<std::string> log;
    {
        Counting_job job (log, "job");
        // Constructing a job is enough to bring up a master; start has not been called.
        EXPECT_EQ (PooledThread::MasterThread::live_masters(), 1);
    }
    ASSERT_TRUE (no_master_left());

    Counting_job again (log, "again");
    again.start();
    EXPECT_EQ (PooledThread::MasterThread::live_masters(), 1);
    EXPECT_TRUE (again.get_master().isTimerRunning());
    EXPECT_EQ (again.get_master().getTimerInterval(), 20);
    // The real timer drives it.
    EXPECT_TRUE (orvn_test::pump_until ([&] { return again.runs >= 1; }));
}

// Slow runs, so that destruction on the other thread lands inside passes.
class Sleeping_job : public PooledThread
{
public:
    Sleeping_job() { start(); }
    ~Sleeping_job() override { stop_runs(); }
    void run() override
    {
        // Eight jobs at 200 microseconds or more make a full pass last at least 1.6 ms, while a
        // job is destroyed about every 300 microseconds.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
        ++runs;
    }
    std::atomic<int> runs{0};
};

TEST (PooledThread, jobs_the_last_included_can_be_destroyed_on_another_thread_during_passes)
{
    ASSERT_TRUE (no_master_left());
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::unique_ptr<Sleeping_job>> jobs;
        for (int i = 0; i < 8; ++i)
            jobs.push_back (std::make_unique<Sleeping_job>());
        // Fetched before the destroyer starts, since from then on the vector belongs to that
        // thread until the join.
        auto* master = &jobs.front()->get_master();

        std::atomic<bool> done{false};
        std::thread destroyer (
            [&]
            {
                while (!jobs.empty())
                {
                    std::this_thread::sleep_for (std::chrono::microseconds (300));
                    jobs.pop_back();
                }
                done = true;
            });
        // The retired master waits for the message thread, so passes on it stay safe.
        while (!done)
            master->timerCallback();
        destroyer.join();
        // A pass with no jobs left must still work. The pointer may be used up to here only: the
        // next line pumps messages and lets the master be deleted.
        master->timerCallback();
        EXPECT_TRUE (no_master_left());
    }
}
} // namespace
