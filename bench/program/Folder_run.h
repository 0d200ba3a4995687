#pragma once

#include <string>

#include <sys/types.h>

namespace program_bench
{
// Fills the program's playlist, scene preset and EQ preset folders under config_home with
// `files` files each, as a user's folders grow.
bool write_preset_folders (const std::string& config_home, int files);

// A playlist of `items` items (each a short WAV of its own folder, all one file), one short
// line each, as the last opened playlist under config_home.
bool write_long_playlist (const std::string& config_home, int items);

// Times the program's first pong from now (it was just started), then pings it ten times a
// second for `seconds` while taking its CPU time, and prints one line: the first pong, the
// process's and its message thread's share of a core, the pings' round trips and the
// resident set at the end. 0 when the program answered.
int run_pings (double seconds, pid_t program, int port);
} // namespace program_bench
