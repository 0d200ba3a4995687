#pragma once

#include <string>

namespace program_bench
{
// A JACK client with `ports` outputs of white noise, each linked to `target_prefix`
// followed by its number from 1 (the program's inputs, "ORVN:in_1" ...) as soon as
// those ports exist. Says "linked" on standard output once every link is made, then runs
// until SIGTERM or SIGINT. Returns the exit status.
int run_noise_client (int ports, const std::string& target_prefix);
} // namespace program_bench
