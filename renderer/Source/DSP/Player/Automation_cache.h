#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

#include "zk_utils/Atomic_file.h"
#include "zk_utils/Regular_file.h"

namespace zk
{
// The decoded automations of the run, by the full path of their file: every player, the
// playlist's file facts and the recorder go through one of these, so a file is decoded
// once while it stays in the cache and a take's new automation is seen before its file is
// written. Entries and refusals hold the stamp of the file they were read from: a file
// deleted, replaced or written since is read again, and a file that cannot be decoded is
// tried again only once it changed. What it hands out is shared and never changes; it keeps
// at most max_bytes of decoded automation, letting the least recently used go first (a
// player still holds what it was given).
class Automation_cache
{
public:
    using Shared = std::shared_ptr<const zk::orvane::model::SceneAutomation>;

    static constexpr std::size_t default_max_bytes = std::size_t{1} << 30;

    explicit Automation_cache (std::size_t max_bytes = default_max_bytes);

    // The automation stored in the file, decoded on the first read of this version of it
    // (outside the cache's lock: other files are read meanwhile). A file that cannot be read
    // or decoded is no automation (empty frames); the reason is kept for that version and
    // logged once. The caller checks first that the file exists. Never null; `failure`, when
    // given, gets the reason there is none (empty when the file was read). A decode given up
    // because `cancel` was set leaves nothing behind and says "cancelled".
    Shared read (const juce::File& file, std::string* failure = nullptr, const std::atomic<bool>* cancel = nullptr);

    // What read() gives at once, without reading the file: its entry, or the reason this
    // version of it was refused. None when the file would have to be decoded.
    std::optional<Shared> find (const juce::File& file, std::string* failure = nullptr);

    // Sets the cache entry first, so the automation is in use whatever happens to the file,
    // then writes the file atomically. Returns the reason when the file was not written
    // (the old file then stays as it was), else an empty string.
    std::string store (const juce::File& file,
                       const zk::orvane::model::SceneAutomation& automation,
                       const File_system_calls& calls = posix_file_system());

    bool contains (const juce::File& file) const;
    // About what the kept automations take in memory.
    std::size_t held_bytes() const;
    // How many times a file was read and decoded (given up ones too).
    std::size_t decodes() const { return decodeCount.load(); }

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
        // None while the recorder writes the file: the entry stands for whatever it leaves.
        std::optional<File_stamp> stamp;
    };
    struct Refusal
    {
        File_stamp stamp;
        std::string failure;
    };

    // Lock held: what the cache knows of this version of the file; forgets what it knew of
    // another version.
    std::optional<Shared>
    known (const juce::String& path, const std::optional<File_stamp>& stamp, std::string* failure);
    void keep (const juce::String& path, Shared automation, std::size_t bytes, std::optional<File_stamp> stamp);
    void forget (std::map<juce::String, Entry>::iterator entry);
    void refuse (const juce::String& path, const File_stamp& stamp, const std::string& failure);

    const std::size_t maxBytes;
    std::map<juce::String, Entry> automationCache;
    // The most recently used path first.
    std::list<juce::String> uses;
    std::size_t heldBytes = 0;
    std::map<juce::String, Refusal> refusals;
    std::atomic<std::size_t> decodeCount{0};
    mutable std::mutex automationCacheMutex;
};
} // namespace zk
