#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

#include "zk_utils/Atomic_file.h"

namespace zk
{
// The decoded automations of the run, by the full path of their file: every player, the
// playlist's file facts and the recorder go through one of these, so a file is decoded
// once while it stays in the cache and a take's new automation is seen before its file is
// written. What it hands out is shared and never changes; it keeps at most max_bytes of
// decoded automation, letting the least recently used go first (a player still holds what
// it was given).
class Automation_cache
{
public:
    using Shared = std::shared_ptr<const zk::orvane::model::SceneAutomation>;

    static constexpr std::size_t default_max_bytes = std::size_t{1} << 30;

    explicit Automation_cache (std::size_t max_bytes = default_max_bytes);

    // The automation stored in the file, decoded on the first read of its path (outside the
    // cache's lock: other files are read meanwhile). A file that cannot be read or decoded
    // is no automation (empty frames), leaves no entry and gets one log line naming it. The
    // caller checks first that the file exists. Never null; `failure`, when given, gets the
    // reason there is none (empty when the file was read).
    Shared read (const juce::File& file, std::string* failure = nullptr);

    // Sets the cache entry first, so the automation is in use whatever happens to the file,
    // then writes the file atomically. Returns the reason when the file was not written
    // (the old file then stays as it was), else an empty string.
    std::string store (const juce::File& file,
                       const zk::orvane::model::SceneAutomation& automation,
                       const File_system_calls& calls = posix_file_system());

    bool contains (const juce::File& file) const;
    // About what the kept automations take in memory.
    std::size_t held_bytes() const;

    // About what a decoded automation takes in memory.
    static std::size_t estimated_bytes (const zk::orvane::model::SceneAutomation& automation);

    // The one cache of the program.
    static Automation_cache& process_wide();

private:
    struct Entry
    {
        Shared automation;
        std::size_t bytes = 0;
        std::list<juce::String>::iterator use;
    };

    // Lock held.
    void keep (const juce::String& path, Shared automation, std::size_t bytes);
    void forget (std::map<juce::String, Entry>::iterator entry);

    const std::size_t maxBytes;
    std::map<juce::String, Entry> automationCache;
    // The most recently used path first.
    std::list<juce::String> uses;
    std::size_t heldBytes = 0;
    mutable std::mutex automationCacheMutex;
};
} // namespace zk
