/*
 * Puts a running program under two kinds of network churn at once, then tests that it still
 * replies. run_churn waits until a ping is answered, then serves two schedules in one loop on the
 * calling thread, the source count toggle and the connection reset, sleeping until the nearer one
 * is due. The last ping alone decides the result: failed connects are counted and printed but do
 * not fail the run.
 */
#include "Churn_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Osc_control.h"
#include "orvn_osc/Osc_address_table.h"

namespace program_bench
{
namespace
{
    using Clock = std::chrono::steady_clock;
    using orvn::Osc_handler;

    constexpr auto toggle_period = std::chrono::milliseconds (100);
    // Integer division gives 6896 microseconds, close to 145 resets a second.
    constexpr auto reset_period = std::chrono::microseconds (1'000'000 / 145);

    // Connects to the link and resets the connection at once (no end of stream, no
    // TIME_WAIT left here); whether the connect succeeded.
    bool connect_and_reset (int port)
    {
        const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons (static_cast<std::uint16_t> (port));
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        const bool connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        // Lingering switched on with a time of 0 makes close send a reset in place of the ordinary
        // shutdown.
        const linger abortive{1, 0};
        ::setsockopt (fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof (abortive));
        ::close (fd);
        return connected;
    }

    bool answers (Osc_control& control, std::chrono::milliseconds limit)
    {
        return control
            .request (
                juce::OSCMessage (orvn::address_of (Osc_handler::ping), 1), orvn::reply_of (Osc_handler::ping), limit)
            .has_value();
    }
} // namespace

int run_churn (double seconds, int port)
{
    Osc_control control (port);
    const auto ready_by = Clock::now() + std::chrono::seconds (60);
    while (!answers (control, std::chrono::milliseconds (500)))
        if (Clock::now() > ready_by)
        {
            std::fprintf (stderr, "churn: the program does not answer OSC\n");
            return 1;
        }

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    auto next_toggle = start;
    auto next_reset = start;
    long toggles = 0, resets = 0, failed_connects = 0;
    for (auto now = start; now < end; now = Clock::now())
    {
        if (now >= next_toggle)
        {
            // Even counts send 256 and odd ones 0, so the first toggle raises the count.
            control.send (
                juce::OSCMessage (orvn::address_of (Osc_handler::osc_source_count), toggles % 2 == 0 ? 256 : 0));
            ++toggles;
            // Counted from the previous due time and not from now, so a late pass is made up and
            // the average rate holds.
            next_toggle += toggle_period;
        }
        if (now >= next_reset)
        {
            ++(connect_and_reset (port) ? resets : failed_connects);
            next_reset += reset_period;
        }
        // Including end keeps the last sleep from running past the requested time.
        std::this_thread::sleep_until (std::min ({next_toggle, next_reset, end}));
    }
    // The loop may stop on either value, so the count is put back to 0 before the final ping.
    control.send (juce::OSCMessage (orvn::address_of (Osc_handler::osc_source_count), 0));

    const bool answered = answers (control, std::chrono::seconds (10));
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
    // The reset rate uses the requested seconds, because elapsed also contains the final ping's
    // wait of up to 10 s.
    std::printf ("churn seconds=%.0f source_count_toggles=%ld link_resets=%ld link_resets_per_s=%.0f "
                 "failed_connects=%ld answers_after=%s\n",
                 elapsed,
                 toggles,
                 resets,
                 static_cast<double> (resets) / seconds,
                 failed_connects,
                 answered ? "yes" : "no");
    return answered ? 0 : 1;
}
} // namespace program_bench
