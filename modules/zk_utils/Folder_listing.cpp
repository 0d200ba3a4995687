#include "Folder_listing.h"

#include "Temporary_names.h"

#include <algorithm>
#include <chrono>

#include <sys/stat.h>

namespace zk
{
namespace
{
    std::int64_t nanoseconds (const timespec& time)
    {
        return static_cast<std::int64_t> (time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }

    std::int64_t now_ns()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // Folders keep their times in ticks as coarse as a few milliseconds (seconds on some disks): a
    // change in the same tick as a listing leaves the stamp where it was, so a folder changed this
    // recently is listed once more at the next look.
    constexpr std::int64_t same_tick_ns = 2'000'000'000;
} // namespace

Folder_listing::Folder_listing (Accepts accepts_, std::function<void()> changed_, int poll_interval_ms_)
    : juce::Thread ("Folder listing"), accepts (std::move (accepts_)), changed (std::move (changed_)),
      poll_interval_ms (poll_interval_ms_)
{
    startThread (juce::Thread::Priority::low);
}

Folder_listing::~Folder_listing()
{
    signalThreadShouldExit();
    notify();
    // The listing stops between two entries; never killed, as it may hold the lock.
    stopThread (-1);
    cancelPendingUpdate();
}

void Folder_listing::set_folder (const juce::File& new_folder)
{
    bool dropped = false;
    {
        const std::lock_guard lock (mutex);
        if (new_folder == folder)
            return;
        folder = new_folder;
        ++folder_generation;
        dropped = !current->empty();
        current = std::make_shared<const Entries>();
        pending_first = true;
    }
    if (dropped)
        triggerAsyncUpdate();
    notify();
}

juce::File Folder_listing::get_folder() const
{
    const std::lock_guard lock (mutex);
    return folder;
}

void Folder_listing::rescan()
{
    forced = true;
    notify();
}

std::shared_ptr<const Folder_listing::Entries> Folder_listing::entries() const
{
    const std::lock_guard lock (mutex);
    return current;
}

Folder_listing::Stamp Folder_listing::stamp_of (const juce::File& folder)
{
    struct stat info
    {
    };
    if (folder.getFullPathName().isEmpty() || ::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return {static_cast<std::uint64_t> (info.st_dev),
            static_cast<std::uint64_t> (info.st_ino),
            nanoseconds (info.st_mtim),
            nanoseconds (info.st_ctim),
            true};
}

Folder_listing::Entries Folder_listing::list (const juce::File& listed_folder) const
{
    Entries found;
    if (!listed_folder.isDirectory())
        return found;
    for (const auto& entry :
         juce::RangedDirectoryIterator (listed_folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (threadShouldExit())
            break;
        // A save in progress is listed as what it becomes, once renamed.
        if (is_temporary_name (entry.getFile().getFileName()))
            continue;
        if (accepts (entry.getFile(), entry.isDirectory()))
            found.push_back (
                {entry.getFile().getFileName(), entry.getFileSize(), entry.getModificationTime(), entry.isDirectory()});
    }
    std::sort (
        found.begin(), found.end(), [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name) < 0; });
    return found;
}

void Folder_listing::run()
{
    Stamp listed_stamp;
    std::uint64_t listed_generation = 0;
    bool listed_once = false, recently_changed = false;
    while (!threadShouldExit())
    {
        juce::File listed_folder;
        std::uint64_t generation = 0;
        {
            const std::lock_guard lock (mutex);
            listed_folder = folder;
            generation = folder_generation;
        }
        // Nothing is listed before a folder is set: the listing of no folder would end the
        // first listing that waiting users count on.
        if (listed_folder == juce::File())
        {
            wait (-1);
            continue;
        }
        const auto stamp = stamp_of (listed_folder);
        const bool force = forced.exchange (false);
        const bool new_folder = !listed_once || generation != listed_generation;
        if (force || new_folder || recently_changed || !(stamp == listed_stamp))
        {
            const auto started_ns = now_ns();
            auto fresh = list (listed_folder);
            if (threadShouldExit())
                break;
            bool differs = false;
            {
                const std::lock_guard lock (mutex);
                if (generation != folder_generation)
                    continue;
                differs = *current != fresh;
                if (differs)
                    current = std::make_shared<const Entries> (std::move (fresh));
                pending_first = false;
            }
            listed_stamp = stamp;
            listed_generation = generation;
            listed_once = true;
            recently_changed = stamp.exists && stamp.modified_ns > started_ns - same_tick_ns &&
                               stamp.modified_ns < started_ns + same_tick_ns;
            if (differs || new_folder)
                triggerAsyncUpdate();
            ++finished;
        }
        ++looked;
        if (!forced.load())
            wait (poll_interval_ms);
    }
}

void Folder_listing::handleAsyncUpdate()
{
    if (changed)
        changed();
}
} // namespace zk
