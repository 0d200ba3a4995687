#pragma once

#include <cstdint>

#include <sys/types.h>

namespace program_bench
{
// The start-up row of a run: pings the program (started at `exec_ns`, CLOCK_REALTIME
// nanoseconds, taken just before its exec) every few milliseconds until it answers, then
// reads its resident set 5 s after that start. Prints one line, "startup
// exec_to_pong_s=... rss_5s_mb=...". Returns the exit status.
int run_startup (pid_t program, std::int64_t exec_ns, int port);
} // namespace program_bench
