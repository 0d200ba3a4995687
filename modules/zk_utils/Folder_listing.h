#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_events/juce_events.h>

namespace zk
{
// The entries of one folder that a filter accepts (saves in progress never), listed on a thread
// of its own: nothing before a folder is set, once when the folder is set, then again only when
// the folder's modification stamp moved (a folder of thousands of files costs one stat a second
// while nothing changes). The last listing stays readable while the next one runs, and
// `changed` is called on the message thread only when what is listed differs (or the folder's
// first listing ends).
class Folder_listing : private juce::Thread, private juce::AsyncUpdater
{
public:
    struct Entry
    {
        juce::String name;
        juce::int64 size = 0;
        juce::Time modified;
        bool is_directory = false;

        bool operator== (const Entry&) const = default;
    };
    using Entries = std::vector<Entry>;
    // Called on the listing thread for each entry of the folder.
    using Accepts = std::function<bool (const juce::File& entry, bool is_directory)>;

    Folder_listing (Accepts accepts, std::function<void()> changed, int poll_interval_ms = 1000);
    ~Folder_listing() override;

    // Lists this folder from now on (at once); the listing of another folder is dropped.
    void set_folder (const juce::File& folder);
    juce::File get_folder() const;

    // Lists again at once, whether or not the folder's stamp moved.
    void rescan();

    // In the natural order of names; never null.
    std::shared_ptr<const Entries> entries() const;
    // True until the current folder's first listing has ended (and while no folder is set).
    bool is_listing() const { return pending_first.load(); }
    // How many listings have ended (changed or not), for waiting on the next one.
    std::uint64_t listings() const { return finished.load(); }
    // How many times the thread looked at the folder's stamp.
    std::uint64_t looks() const { return looked.load(); }

private:
    struct Stamp
    {
        std::uint64_t device = 0, inode = 0;
        std::int64_t modified_ns = 0, changed_ns = 0;
        bool exists = false;
        bool operator== (const Stamp&) const = default;
    };
    static Stamp stamp_of (const juce::File& folder);

    void run() override;
    void handleAsyncUpdate() override;
    Entries list (const juce::File& folder) const;

    const Accepts accepts;
    const std::function<void()> changed;
    const int poll_interval_ms;

    mutable std::mutex mutex;
    juce::File folder;
    std::uint64_t folder_generation = 0;
    std::shared_ptr<const Entries> current = std::make_shared<const Entries>();
    std::atomic<bool> pending_first{true}, forced{true};
    std::atomic<std::uint64_t> finished{0}, looked{0};
};
} // namespace zk
