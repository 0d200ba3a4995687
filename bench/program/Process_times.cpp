#include "Process_times.h"

#include <algorithm>
#include <cstdio>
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
    for (const auto& task : std::filesystem::directory_iterator (root / "task", error))
    {
        Thread_times thread;
        thread.tid = pid_t (std::atoi (task.path().filename().c_str()));
        if (parse_stat (first_line (task.path() / "stat"), thread.name, thread.ticks))
            times.threads.push_back (thread);
    }
    return times;
}

Core_shares core_shares (pid_t pid, const Process_times& before, const Process_times& after, double seconds)
{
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

    double busiest_other = -1.0;
    std::map<std::string, double> others;
    pid_t audio_tid = 0;
    double unnamed_total = 0.0; // threads carrying the program's name, but for the main one
    for (const auto& thread : after.threads)
    {
        const auto found = start.find (thread.tid);
        const double share = double (thread.ticks - (found != start.end() ? found->second : 0)) * per_tick;
        if (thread.tid == pid)
            shares.message_thread = share;
        else if (thread.name == program_name)
        {
            unnamed_total += share;
            if (audio_tid == 0 || share > shares.audio_thread)
            {
                audio_tid = thread.tid;
                shares.audio_thread = share;
            }
        }
        else
        {
            others[thread.name] += share;
            if (share > busiest_other)
            {
                busiest_other = share;
                char text[64];
                std::snprintf (text, sizeof (text), "%.1f%%", share);
                shares.busiest_other = thread.name + "=" + text;
            }
        }
    }
    if (unnamed_total - shares.audio_thread > 0.0)
        others["(" + program_name + ")"] = unnamed_total - shares.audio_thread;
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto& [name, share] : others)
        if (share >= 0.1)
            ranked.emplace_back (share, name);
    std::sort (ranked.rbegin(), ranked.rend());
    for (const auto& [share, name] : ranked)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.1f%%", share);
        // Names may hold spaces; the line's fields are separated by them.
        std::string field = name + "=" + text;
        std::replace (field.begin(), field.end(), ' ', '_');
        shares.other_threads += (shares.other_threads.empty() ? "" : ",") + field;
    }
    return shares;
}
} // namespace program_bench
