#pragma once

#include <string>

#include <sys/types.h>

namespace program_bench
{
// One measured run against a running program: sets up the movers of `mode`, then moves
// 64 sources at 100 Hz for `seconds` while it takes the program's CPU times, then checks
// that the last position of each source reached the program (and the listening plug-in)
// and prints one line. Modes: idle; link (64 plug-ins, none listening); link-listened
// (and one plug-in subscribed to their forwards); osc-bundle (64 OSC proxy sources, the
// 64 moves of a tick in one datagram, one position message of 64 groups: an OSC bundle
// reaches none of the program's address handlers); osc-datagram (a datagram per source
// and move); osc-still (the 64 OSC proxy sources present, none moving);
// osc-bundle-listened and osc-datagram-listened (with a subscribed plug-in).
int run_load (const std::string& mode, double seconds, pid_t program, int port);
} // namespace program_bench
