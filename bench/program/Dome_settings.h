#pragma once

#include <string>

namespace program_bench
{
// Writes the program's settings file under `config_home` (what XDG_CONFIG_HOME names for
// the program) with a 64-speaker dome as its speaker setup. False, with the reason on
// standard error, when it cannot.
bool write_dome_settings (const std::string& config_home);
} // namespace program_bench
