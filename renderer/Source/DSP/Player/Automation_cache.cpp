/*
 * Keeps decoded automations by file path and decides from file stamps whether one can be served
 * without decoding. find() and read() look up through known(), which serves or discards an entry
 * or a remembered refusal; on a miss read() decodes and records the outcome with keep() or
 * refuse(), while store() puts the entry in before it writes the file. The maps, the use list and
 * the byte count change only under the one mutex, whereas stamping, reading, decoding and writing
 * files happen outside it.
 */
#include "Automation_cache.h"

#include "DSP/Player/Automation_codec.h"
#include "zk_utils/Regular_file.h"

namespace zk
{
namespace model = zk::orvane::model;

namespace
{
    // One shared object with empty frames stands for each failure, so callers get a usable pointer
    // instead of null. The static is initialised once even when several threads arrive together.
    const Automation_cache::Shared& no_automation()
    {
        static const Automation_cache::Shared none = std::make_shared<const model::SceneAutomation>();
        return none;
    }
} // namespace

Automation_cache::Automation_cache (std::size_t max_bytes) : maxBytes (max_bytes) {}

std::optional<Automation_cache::Shared>
Automation_cache::known (const juce::String& path, const std::optional<File_stamp>& stamp, std::string* failure)
{
    if (const auto found = automationCache.find (path); found != automationCache.end())
    {
        // An entry without a stamp matches any state of the file, because store() is still writing
        // it. An entry with a stamp does not match when the file itself has none, so a file that
        // can no longer be stamped loses its entry.
        if (!found->second.stamp.has_value() || found->second.stamp == stamp)
        {
            // splice() moves the list node to the front without copying it, so the iterator held
            // by the entry stays valid.
            uses.splice (uses.begin(), uses, found->second.use);
            return found->second.automation;
        }
        forget (found);
    }
    if (const auto refused = refusals.find (path); refused != refusals.end())
    {
        if (refused->second.stamp == stamp)
        {
            if (failure != nullptr)
                *failure = refused->second.failure;
            // A refusal is a hit too: the caller gets a value, not nullopt, and does not decode
            // the same broken version again.
            return no_automation();
        }
        refusals.erase (refused);
    }
    return std::nullopt;
}

std::optional<Automation_cache::Shared> Automation_cache::find (const juce::File& file, std::string* failure)
{
    const auto stamp = stamp_of (file);
    const std::lock_guard lock (automationCacheMutex);
    return known (file.getFullPathName(), stamp, failure);
}

Automation_cache::Shared
Automation_cache::read (const juce::File& file, std::string* failure_out, const std::atomic<bool>* cancel)
{
    if (failure_out != nullptr)
        failure_out->clear();
    const auto path = file.getFullPathName();
    // Taken before the read: a file that changes meanwhile is read again next time.
    const auto stamp = stamp_of (file);
    {
        // The lock ends with this block, so a long decode does not hold up lookups of other files.
        const std::lock_guard lock (automationCacheMutex);
        if (auto hit = known (path, stamp, failure_out))
            return *hit;
    }

    ++decodeCount;
    // Compressed data is never much larger than what it inflates to.
    const auto bytes = read_regular_file (file, max_inflated_automation_bytes + (std::size_t{1} << 20));
    std::string failure = bytes.failure;
    if (failure.empty())
    {
        auto decoded = decode_automation (reinterpret_cast<const uint8_t*> (bytes.bytes.data()),
                                          bytes.bytes.size(),
                                          max_inflated_automation_bytes,
                                          cancel);
        if (decoded.cancelled)
        {
            if (failure_out != nullptr)
                *failure_out = decoded.failure;
            // Returns before refuse() and the log: a cancel says nothing about the file, and the
            // next read decodes it from the start.
            return no_automation();
        }
        if (decoded.automation)
        {
            Shared automation = std::make_shared<const model::SceneAutomation> (std::move (*decoded.automation));
            const std::lock_guard lock (automationCacheMutex);
            // Another thread may have decoded it meanwhile: the first one stays.
            if (auto hit = known (path, stamp, nullptr); hit && !(*hit)->frames.empty())
                return *hit;
            keep (path, automation, decoded.decoded_bytes, stamp);
            return automation;
        }
        failure = decoded.failure;
    }
    juce::Logger::writeToLog ("no automation from " + path + ": " + juce::String (failure));
    // Without a stamp there is nothing to compare a later version with, so the failure is reported
    // but not remembered.
    if (stamp.has_value())
    {
        const std::lock_guard lock (automationCacheMutex);
        refuse (path, *stamp, failure);
    }
    if (failure_out != nullptr)
        *failure_out = failure;
    return no_automation();
}

void Automation_cache::refuse (const juce::String& path, const File_stamp& stamp, const std::string& failure)
{
    // A folder of broken takes must not grow this without end: the oldest paths go first
    // (by name; any will do, a forgotten one is only decoded once more).
    constexpr std::size_t max_refusals = 4096;
    // A path already in the map is only overwritten, which does not grow it, so nothing is dropped
    // for it.
    if (refusals.size() >= max_refusals && refusals.count (path) == 0)
        refusals.erase (refusals.begin());
    refusals[path] = {stamp, failure};
}

std::string Automation_cache::store (const juce::File& file,
                                     const model::SceneAutomation& automation,
                                     const File_system_calls& calls)
{
    const auto path = file.getFullPathName();
    auto shared = std::make_shared<const model::SceneAutomation> (automation);
    {
        const std::lock_guard lock (automationCacheMutex);
        // keep() does not subtract an earlier entry's bytes or remove its use node, so the old
        // entry has to go first. A refusal of the old file goes as well.
        if (const auto found = automationCache.find (path); found != automationCache.end())
            forget (found);
        refusals.erase (path);
        // With no stamp yet, lookups made during the write are served this automation, whether
        // they find the old file, the new one or none.
        keep (path, shared, estimated_bytes (automation), std::nullopt);
    }
    std::string failure;
    try
    {
        const auto bytes = encode_automation (automation);
        failure = write_file_atomically (file, bytes.data(), bytes.size(), calls);
    }
    catch (const std::exception& error)
    {
        // encode_automation() throws when compression fails; callers get that as a reason, just
        // like a failed write, and the entry stays in use.
        failure = "cannot save " + path.toStdString() + " (" + error.what() + ")";
    }
    // The entry stands for the file now there, written or not (an old take's file stays
    // behind a failed write): it goes once that file changes.
    const auto stamp = stamp_of (file);
    const std::lock_guard lock (automationCacheMutex);
    // While the lock was released, the entry may have been evicted or replaced by another store()
    // to the same path. Comparing the pointers makes sure this stamp goes only to the automation
    // it belongs to.
    if (const auto found = automationCache.find (path);
        found != automationCache.end() && found->second.automation == shared)
        found->second.stamp = stamp;
    return failure;
}

void Automation_cache::keep (const juce::String& path,
                             Shared automation,
                             std::size_t bytes,
                             std::optional<File_stamp> stamp)
{
    // One larger than the whole cache is handed out but not kept; else the least recently
    // used go until it fits.
    if (bytes > maxBytes)
        return;
    // With a limit of 100 and entries of 40 and 50 held, adding 30 would give 120, so the older
    // one goes and the total becomes 80.
    while (!uses.empty() && heldBytes + bytes > maxBytes)
        forget (automationCache.find (uses.back()));
    uses.push_front (path);
    // uses.begin() is the node just pushed; list iterators survive changes to other nodes, so the
    // entry can keep it for splice() and erase().
    automationCache[path] = {std::move (automation), bytes, uses.begin(), stamp};
    heldBytes += bytes;
}

void Automation_cache::forget (std::map<juce::String, Entry>::iterator entry)
{
    heldBytes -= entry->second.bytes;
    // The use iterator lives inside the map entry, so the list node has to be erased before the
    // entry is.
    uses.erase (entry->second.use);
    automationCache.erase (entry);
}

// Unlike known(), this neither marks the entry as used nor removes a stale one, and a refused file
// does not count as contained.
bool Automation_cache::contains (const juce::File& file) const
{
    const auto stamp = stamp_of (file);
    const std::lock_guard lock (automationCacheMutex);
    const auto found = automationCache.find (file.getFullPathName());
    return found != automationCache.end() && (!found->second.stamp.has_value() || found->second.stamp == stamp);
}

std::size_t Automation_cache::held_bytes() const
{
    const std::lock_guard lock (automationCacheMutex);
    return heldBytes;
}

// A decode charges each map entry at the larger value type and adds a share of the content size,
// so the same automation can weigh differently when stored than when read back.
std::size_t Automation_cache::estimated_bytes (const model::SceneAutomation& automation)
{
    // As the decoder counts: a tree node per frame and time, each diff by its size.
    std::size_t bytes = 0;
    for (const auto& [time, frame] : automation.frames)
    {
        bytes += 64 + sizeof (model::AutomationFrame);
        for (const auto& [at, diffs] : frame.diffs)
            bytes += 64 + sizeof (diffs) + diffs.size() * sizeof (model::SourceDiff);
    }
    return bytes;
}

Automation_cache& Automation_cache::process_wide()
{
    static Automation_cache cache;
    return cache;
}
} // namespace zk
