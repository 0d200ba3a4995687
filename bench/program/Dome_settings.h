#pragma once

#include <string>

namespace program_bench
{
// The speaker setup a run starts with: a 64-speaker dome, or the stereo headphones setup
// of a fresh install, which renders the sources binaurally.
enum class Bench_setup
{
    dome,
    binaural
};

// Writes the program's settings file under `config_home` (what XDG_CONFIG_HOME names for
// the program) with the given speaker setup (for binaural none is stored, as on a fresh
// install) and, when `page` is not negative, the window's page shown at start (the stored
// active tab, 0 = PRESETS). False, with the reason on standard error, when it cannot.
bool write_dome_settings (const std::string& config_home, int page = -1, Bench_setup setup = Bench_setup::dome);
} // namespace program_bench
