#pragma once

#include <map>
#include <mutex>
#include <string>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

#include "zk_utils/Atomic_file.h"

namespace zk
{
// The decoded automations of the run, by the full path of their file: every player, the
// playlist's file facts and the recorder go through one of these, so a file is decoded
// once per run and a take's new automation is seen before its file is written.
class Automation_cache
{
public:
    // The automation stored in the file, decoded on the first read of its path. A file that
    // cannot be read or decoded is no automation (empty frames), leaves no entry and gets
    // one log line naming it. The caller checks first that the file exists.
    zk::orvane::model::SceneAutomation read (const juce::File& file);

    // Sets the cache entry first, so the automation is in use whatever happens to the file,
    // then writes the file atomically. Returns the reason when the file was not written
    // (the old file then stays as it was), else an empty string.
    std::string store (const juce::File& file,
                       const zk::orvane::model::SceneAutomation& automation,
                       const File_system_calls& calls = posix_file_system());

    bool contains (const juce::File& file) const;

    // The one cache of the program.
    static Automation_cache& process_wide();

private:
    std::map<juce::String, zk::orvane::model::SceneAutomation> automationCache;
    mutable std::mutex automationCacheMutex;
};
} // namespace zk
