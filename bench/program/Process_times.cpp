/*
 * Reads CPU ticks and resident memory from /proc and turns two tick snapshots into percentages of
 * one core. A snapshot holds the process total and an entry per thread; the two are matched by
 * thread id. The shares are computed in two passes: the first finds the main thread and the
 * busiest thread bearing its name, the second labels and sums by name.
 */
#include "Process_times.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <unistd.h>

namespace program_bench
{
namespace
{
    // The name and utime + stime of a stat line. The name is in parentheses and may hold
    // spaces and parentheses itself: the fields start after the last ')'.
    bool parse_stat (const std::string& line, std::string& name, long long& ticks)
    {
        const auto open = line.find ('(');
        // Searching from the end copes with a name such as "a) b", where the first ')' would cut
        // the name short and shift the fields.
        const auto close = line.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return false;
        name = line.substr (open + 1, close - open - 1);
        std::istringstream fields (line.substr (close + 1));
        std::string field;
        // After the name: state (3), ppid, pgrp, session, tty_nr, tpgid, flags, minflt,
        // cminflt, majflt, cmajflt, utime (14), stime (15).
        long long utime = 0, stime = 0;
        for (int number = 3; number <= 15 && fields >> field; ++number)
        {
            if (number == 14)
                utime = std::stoll (field);
            if (number == 15)
                stime = std::stoll (field);
        }
        ticks = utime + stime;
        return true;
    }

    std::string first_line (const std::filesystem::path& path)
    {
        std::ifstream in (path);
        std::string line;
        std::getline (in, line);
        return line;
    }
} // namespace

Process_times read_process_times (pid_t pid)
{
    Process_times times;
    const std::filesystem::path root = "/proc/" + std::to_string (pid);
    std::string name;
    parse_stat (first_line (root / "stat"), name, times.ticks);
    std::error_code error;
    // With the error code, a task folder that cannot be opened gives an empty thread list instead
    // of an exception.
    for (const auto& task : std::filesystem::directory_iterator (root / "task", error))
    {
        Thread_times thread;
        thread.tid = pid_t (std::atoi (task.path().filename().c_str()));
        // A thread that ended after the listing has no stat line left to parse and is left out.
        if (parse_stat (first_line (task.path() / "stat"), thread.name, thread.ticks))
            times.threads.push_back (thread);
    }
    return times;
}

Core_shares core_shares (pid_t pid, const Process_times& before, const Process_times& after, double seconds)
{
    // At 100 ticks per second over 10 s one tick is 0.1 %, so 250 ticks make 25 %. The lower bound
    // on the time avoids a division by zero.
    const double per_tick = 100.0 / (double (sysconf (_SC_CLK_TCK)) * std::max (seconds, 1e-3));
    Core_shares shares;
    shares.process = double (after.ticks - before.ticks) * per_tick;

    std::map<pid_t, long long> start;
    for (const auto& thread : before.threads)
        start[thread.tid] = thread.ticks;
    std::string program_name;
    for (const auto& thread : after.threads)
        if (thread.tid == pid)
            program_name = thread.name;

    std::map<std::string, double> by_name;
    pid_t audio_tid = 0;
    for (const auto& thread : after.threads)
    {
        const auto found = start.find (thread.tid);
        // A thread absent from the first snapshot started in between, so its whole tick count
        // belongs to the interval.
        const double share = double (thread.ticks - (found != start.end() ? found->second : 0)) * per_tick;
        if (thread.tid == pid)
            shares.message_thread = share;
        else if (thread.name == program_name && share > shares.audio_thread)
        {
            // Only a share above the highest so far gets here. If the candidates were all idle,
            // audio_tid stays 0, which matches no thread.
            shares.audio_thread = share;
            audio_tid = thread.tid;
        }
    }
    for (const auto& thread : after.threads)
    {
        const auto found = start.find (thread.tid);
        const double share = double (thread.ticks - (found != start.end() ? found->second : 0)) * per_tick;
        // The ids are tested before the name, because the main and audio threads bear the
        // program's name too and would otherwise fall under "_other".
        std::string name = thread.tid == pid             ? "message"
                           : thread.tid == audio_tid     ? "audio"
                           : thread.name == program_name ? program_name + "_other"
                                                         : thread.name;
        std::replace (name.begin(), name.end(), ' ', '_');
        std::replace (name.begin(), name.end(), ',', '_');
        by_name[name] += share;
    }
    shares.by_thread.assign (by_name.begin(), by_name.end());
    // The map delivers names in alphabetical order, and the stable sort keeps that order between
    // equal shares.
    std::stable_sort (shares.by_thread.begin(),
                      shares.by_thread.end(),
                      [] (const auto& a, const auto& b) { return a.second > b.second; });
    return shares;
}
double resident_mb (pid_t pid)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return -1.0;
}
} // namespace program_bench
