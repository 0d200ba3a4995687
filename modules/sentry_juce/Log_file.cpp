#include "Log_file.h"

namespace diagnostics
{
std::unique_ptr<juce::FileLogger>
open_log_file (const juce::File& folder, const juce::String& program, const juce::String& version, juce::Time start)
{
    folder.createDirectory();
    const auto stem = program + start.formatted ("%Y-%m-%d_%H-%M-%S");
    auto file = folder.getChildFile (stem + ".log");
    // Claim the name by creating the file, so two runs in the same second never share one.
    for (int number = 2; file.exists() || !file.create().wasOk(); ++number)
    {
        file = folder.getChildFile (stem + "(" + juce::String (number) + ").log");
        if (number > 1000)
            break;
    }
    return std::make_unique<juce::FileLogger> (file, "Starting Log for " + program + " " + version, 0);
}
} // namespace diagnostics
