// The load side of the whole-program benchmark (run_program_bench.sh): the settings of a
// 64-speaker dome, a JACK client of noise for the program's inputs, and the movers of 64
// sources with the program's CPU time taken around them; and the churn of run_log_churn.sh.
//   program_load settings <config-home> [page] [dome|binaural]
//   program_load noise <ports> <target-port-prefixes>
//   program_load startup <program-pid> <exec-realtime-ns> [port]
//   program_load move <mode> <seconds> <program-pid> [port]
//   program_load churn <seconds> [port]
//   program_load folders <config-home> <files>
//   program_load playlist <config-home> <items>
//   program_load pings <seconds> <program-pid> [port]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <juce_events/juce_events.h>

#include "Churn_run.h"
#include "Dome_settings.h"
#include "Folder_run.h"
#include "Load_run.h"
#include "Noise_client.h"
#include "Startup_run.h"

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "settings" && argc >= 3 && argc <= 5)
    {
        const std::string setup = argc == 5 ? argv[4] : "dome";
        if (setup != "dome" && setup != "binaural")
        {
            std::fprintf (stderr, "unknown setup %s (dome or binaural)\n", setup.c_str());
            return 2;
        }
        return program_bench::write_dome_settings (argv[2],
                                                   argc >= 4 ? std::atoi (argv[3]) : -1,
                                                   setup == "binaural" ? program_bench::Bench_setup::binaural
                                                                       : program_bench::Bench_setup::dome)
                   ? 0
                   : 1;
    }
    if (command == "startup" && (argc == 4 || argc == 5))
    {
        const juce::ScopedJuceInitialiser_GUI juce_runtime;
        return program_bench::run_startup (
            std::atoi (argv[2]), std::atoll (argv[3]), argc == 5 ? std::atoi (argv[4]) : 1528);
    }
    if (command == "noise" && argc == 4)
        return program_bench::run_noise_client (std::atoi (argv[2]), argv[3]);
    if (command == "move" && (argc == 5 || argc == 6))
    {
        const juce::ScopedJuceInitialiser_GUI juce_runtime;
        // The program may drop the link (its audio device restarted under load): the run fails
        // with a line that says why, not with an abort.
        try
        {
            return program_bench::run_load (
                argv[2], std::atof (argv[3]), std::atoi (argv[4]), argc == 6 ? std::atoi (argv[5]) : 1528);
        }
        catch (const std::exception& error)
        {
            std::fprintf (stderr, "%s: %s\n", argv[2], error.what());
            return 1;
        }
    }
    if (command == "churn" && (argc == 3 || argc == 4))
    {
        const juce::ScopedJuceInitialiser_GUI juce_runtime;
        return program_bench::run_churn (std::atof (argv[2]), argc == 4 ? std::atoi (argv[3]) : 1528);
    }
    if (command == "folders" && argc == 4)
        return program_bench::write_preset_folders (argv[2], std::atoi (argv[3])) ? 0 : 1;
    if (command == "playlist" && argc == 4)
        return program_bench::write_long_playlist (argv[2], std::atoi (argv[3])) ? 0 : 1;
    if (command == "pings" && (argc == 4 || argc == 5))
    {
        const juce::ScopedJuceInitialiser_GUI juce_runtime;
        return program_bench::run_pings (
            std::atof (argv[2]), std::atoi (argv[3]), argc == 5 ? std::atoi (argv[4]) : 1528);
    }
    std::fprintf (stderr,
                  "usage: %s settings <config-home> [page] [dome|binaural] | noise <ports> <target-port-prefixes> | "
                  "startup <program-pid> <exec-realtime-ns> [port] | move <mode> <seconds> <program-pid> [port] | "
                  "churn <seconds> [port] | folders <config-home> <files> | playlist <config-home> <items> | "
                  "pings <seconds> <program-pid> [port]\n",
                  argv[0]);
    return 2;
}
