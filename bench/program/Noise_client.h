#pragma once

#include <string>

namespace program_bench
{
// A JACK client with `ports` outputs of white noise, each linked to a target prefix
// followed by its number from 1 (the program's inputs, "ORVN:in_1" ...) as soon as those
// ports exist. `target_prefixes` lists the prefixes to try, comma-separated ("ORVN:in_,
// JUCEJack:in_"): the first whose port 1 exists is taken. Says "linked" on standard output once every link is made,
// then runs until SIGTERM or SIGINT. Returns the exit status.
int run_noise_client (int ports, const std::string& target_prefixes);
} // namespace program_bench
