#pragma once

#include <string>

namespace program_bench
{
// Writes the program's settings file under `config_home` (what XDG_CONFIG_HOME names for
// the program) with a 64-speaker dome as its speaker setup and, when `page` is not
// negative, the window's page shown at start (the stored active tab, 0 = PRESETS). False,
// with the reason on standard error, when it cannot.
bool write_dome_settings (const std::string& config_home, int page = -1);
} // namespace program_bench
