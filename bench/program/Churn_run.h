#pragma once

namespace program_bench
{
// Churn against a running program for `seconds`, as a misbehaving network would make it:
// the OSC source count switched between 256 and 0 ten times a second, and a TCP connection
// to the link opened and reset about 145 times a second. Then checks that the program still
// answers a ping and prints one line of what it did; 0 when it answered.
int run_churn (double seconds, int port);
} // namespace program_bench
