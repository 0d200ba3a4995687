/*
 * Exercises one wake signal from a single thread and then between two threads. The first tests
 * show that a notify is remembered until a wait consumes it and that a wait without one times out;
 * the later ones show that a notify carries the notifier's writes across and that no wake is lost
 * over many handovers.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "zk_utils/Wake_signal.h"

namespace
{
using namespace std::chrono_literals;

TEST (Wake_signal, a_notify_before_the_wait_is_kept_and_many_count_as_one)
{
    zk::Wake_signal signal;
    signal.notify();
    signal.notify();
    signal.notify();
    EXPECT_TRUE (signal.wait_for (60s));
    // The first wait used up all three notifies, so this one has nothing left and must time out.
    EXPECT_FALSE (signal.wait_for (1ms));
}

TEST (Wake_signal, a_wait_without_notify_ends_at_its_timeout)
{
    zk::Wake_signal signal;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (signal.wait_for (20ms));
    EXPECT_GE (std::chrono::steady_clock::now() - start, 20ms);
}

TEST (Wake_signal, another_thread_wakes_a_long_wait_and_its_writes_are_seen)
{
    zk::Wake_signal signal;
    int value = 0;
    std::atomic<bool> waiting{false};
    std::thread waker (
        [&]
        {
            while (!waiting.load())
                std::this_thread::yield();
            // A plain int on purpose: its visibility has to come from the signal, since it is read
            // before the join.
            value = 42;
            signal.notify();
        });
    waiting = true;
    // An hour: only the notify can end it within the test's time.
    EXPECT_TRUE (signal.wait_for (std::chrono::hours (1)));
    EXPECT_EQ (value, 42);
    waker.join();
}

TEST (Wake_signal, every_round_of_a_ping_pong_is_woken)
{
    zk::Wake_signal ping, pong;
    constexpr int rounds = 2000;
    std::atomic<int> served{0};
    std::thread server (
        [&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                ASSERT_TRUE (ping.wait_for (std::chrono::hours (1)));
                served.fetch_add (1);
                pong.notify();
            }
        });
    for (int i = 0; i < rounds; ++i)
    {
        ping.notify();
        ASSERT_TRUE (pong.wait_for (std::chrono::hours (1)));
        // The count is exact because the server cannot start another round before the next ping.
        EXPECT_EQ (served.load(), i + 1);
    }
    server.join();
}
} // namespace
