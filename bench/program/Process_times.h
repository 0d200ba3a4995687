#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace program_bench
{
// CPU time of one process and of each of its threads so far, in clock ticks, as
// /proc/<pid>/stat and /proc/<pid>/task/<tid>/stat report them.
struct Thread_times
{
    pid_t tid = 0;
    std::string name;
    long long ticks = 0;
};

struct Process_times
{
    long long ticks = 0;
    std::vector<Thread_times> threads;
};

Process_times read_process_times (pid_t pid);

// The resident set (VmRSS) in MB; negative when the process is gone.
double resident_mb (pid_t pid);

// Shares of one core over `seconds` of wall time, in percent: the whole process, its
// main (message) thread, and its audio thread (the one running the JACK process
// callback: a thread of the JACK library, which leaves it unnamed, so it carries the
// program's own name; of those the busiest). A thread that ended meanwhile counts in
// the process only.
struct Core_shares
{
    double process = 0.0;
    double message_thread = 0.0;
    double audio_thread = 0.0;
    // Every thread's share, those of one name summed, busiest first: "message" and "audio"
    // for those two, the other unnamed threads as "<program>_other", spaces as '_'.
    std::vector<std::pair<std::string, double>> by_thread;
};

Core_shares core_shares (pid_t pid, const Process_times& before, const Process_times& after, double seconds);
} // namespace program_bench
