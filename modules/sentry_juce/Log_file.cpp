/*
 * Opens a log file under a name no other run holds and thins out the program's older logs. The new
 * file is created before the clean-up, so it counts among the logs kept. The clean-up recognises
 * files by the same name pattern that open_log_file builds, so a change to one must be made in the
 * other.
 */
#include "Log_file.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "Capped_file_logger.h"

namespace diagnostics
{
namespace
{
    // The start time and number of a log of program, named as open_log_file names it;
    // none for any other file (another program's log among them).
    std::optional<std::pair<juce::String, int>> log_order (const juce::String& name, const juce::String& program)
    {
        if (!name.startsWith (program) || !name.endsWith (".log"))
            return std::nullopt;
        const auto rest = name.substring (program.length(), name.length() - 4);
        // The stamp is 19 characters: four for the year, two for each of the other five parts and
        // five separators.
        const auto stamp = rest.substring (0, 19);
        if (stamp.length() != 19 || !stamp.containsOnly ("0123456789-_"))
            return std::nullopt;
        const auto suffix = rest.substring (19);
        // The first log of a second has no number and counts as 1, since numbering starts at (2).
        if (suffix.isEmpty())
            return std::pair{stamp, 1};
        if (!suffix.startsWithChar ('(') || !suffix.endsWithChar (')') ||
            !suffix.substring (1, suffix.length() - 1).containsOnly ("0123456789"))
            return std::nullopt;
        // Compared as a number, so (10) sorts after (9); as text it would come first.
        return std::pair{stamp, suffix.substring (1, suffix.length() - 1).getIntValue()};
    }

    void remove_old_logs (const juce::File& folder, const juce::String& program, int kept)
    {
        std::vector<std::pair<std::pair<juce::String, int>, juce::File>> logs;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.log"))
            if (const auto order = log_order (file.getFileName(), program))
                logs.emplace_back (*order, file);
        if (logs.size() <= static_cast<std::size_t> (kept))
            return;
        // Fixed-width stamps with the year first sort by time even as text, so the oldest logs
        // come first.
        std::sort (logs.begin(), logs.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        // With 23 logs and 20 kept, this deletes indexes 0 to 2. Adding kept to i avoids an
        // unsigned subtraction.
        for (std::size_t i = 0; i + static_cast<std::size_t> (kept) < logs.size(); ++i)
            logs[i].second.deleteFile();
    }
} // namespace

std::unique_ptr<juce::FileLogger> open_log_file (const juce::File& folder,
                                                 const juce::String& program,
                                                 const juce::String& version,
                                                 juce::Time start,
                                                 Log_file_limits limits)
{
    folder.createDirectory();
    const auto stem = program + start.formatted ("%Y-%m-%d_%H-%M-%S");
    auto file = folder.getChildFile (stem + ".log");
    // Claim the name by creating the file, so two runs in the same second never share one.
    for (int number = 2; file.exists() || !file.create().wasOk(); ++number)
    {
        file = folder.getChildFile (stem + "(" + juce::String (number) + ").log");
        // Ends the search when no name can be created, as in a folder that refuses writes.
        if (number > 1000)
            break;
    }
    remove_old_logs (folder, program, limits.kept_logs);
    return std::make_unique<Capped_file_logger> (file, "Starting Log for " + program + " " + version, limits.max_bytes);
}
} // namespace diagnostics
