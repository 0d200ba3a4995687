/*
 * Times how long a program takes from its exec to its first OSC answer, then reads its memory at a
 * fixed age. Pings repeat until one is answered or 60 s have passed since the exec, which is a
 * failure.
 */
#include "Startup_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "Osc_control.h"
#include "Process_times.h"
#include "orvn_osc/Osc_address_table.h"

namespace program_bench
{
namespace
{
    using Wall = std::chrono::system_clock;

} // namespace

int run_startup (pid_t program, std::int64_t exec_ns, int port)
{
    using orvn::Osc_handler;
    // The start time comes from outside this process, so the wall clock is used: both count from
    // the Unix epoch.
    const Wall::time_point started{std::chrono::duration_cast<Wall::duration> (std::chrono::nanoseconds (exec_ns))};
    Osc_control control (port);
    double to_pong = -1.0;
    while (Wall::now() - started < std::chrono::seconds (60))
    {
        // A short wait per ping: the first answer is what is timed.
        if (control
                .request (juce::OSCMessage (orvn::address_of (Osc_handler::ping), 1),
                          orvn::reply_of (Osc_handler::ping),
                          std::chrono::milliseconds (5))
                .has_value())
        {
            to_pong = std::chrono::duration<double> (Wall::now() - started).count();
            break;
        }
    }
    if (to_pong < 0.0)
    {
        std::fprintf (stderr, "startup: the program does not answer OSC\n");
        return 1;
    }
    // This returns at once if the answer took longer than 5 s; after 7 s, memory is read at 7 s.
    std::this_thread::sleep_until (started + std::chrono::seconds (5));
    std::printf ("startup exec_to_pong_s=%.3f rss_5s_mb=%.1f\n", to_pong, resident_mb (program));
    std::fflush (stdout);
    return 0;
}
} // namespace program_bench
