#include "Wake_signal.h"

#include <cerrno>
#include <ctime>

namespace zk
{
Wake_signal::Wake_signal()
{
    sem_init (&semaphore, 0, 0);
}

Wake_signal::~Wake_signal()
{
    sem_destroy (&semaphore);
}

void Wake_signal::notify() noexcept
{
    if (!pending.exchange (true, std::memory_order_acq_rel))
        sem_post (&semaphore);
}

bool Wake_signal::wait_for (std::chrono::milliseconds timeout) noexcept
{
    timespec until{};
    clock_gettime (CLOCK_MONOTONIC, &until);
    const auto total_ns = std::chrono::duration_cast<std::chrono::nanoseconds> (timeout).count() + until.tv_nsec;
    until.tv_sec += static_cast<time_t> (total_ns / 1'000'000'000);
    until.tv_nsec = static_cast<long> (total_ns % 1'000'000'000);

    int result = 0;
    while ((result = sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR)
    {
    }
    if (result != 0)
        return false;
    // Cleared after the wake, before the caller looks: a notify from here on posts again,
    // and one that found the flag still set is seen through this exchange.
    pending.exchange (false, std::memory_order_acq_rel);
    return true;
}
} // namespace zk
