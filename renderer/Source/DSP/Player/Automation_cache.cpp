#include "Automation_cache.h"

#include "DSP/Player/Automation_codec.h"
#include "zk_utils/Regular_file.h"

namespace zk
{
namespace model = zk::orvane::model;

namespace
{
    const Automation_cache::Shared& no_automation()
    {
        static const Automation_cache::Shared none = std::make_shared<const model::SceneAutomation>();
        return none;
    }
} // namespace

Automation_cache::Automation_cache (std::size_t max_bytes) : maxBytes (max_bytes) {}

Automation_cache::Shared Automation_cache::read (const juce::File& file, std::string* failure_out)
{
    const auto path = file.getFullPathName();
    {
        const std::lock_guard lock (automationCacheMutex);
        if (const auto found = automationCache.find (path); found != automationCache.end())
        {
            uses.splice (uses.begin(), uses, found->second.use);
            return found->second.automation;
        }
    }

    // Compressed data is never much larger than what it inflates to.
    const auto bytes = read_regular_file (file, max_inflated_automation_bytes + (std::size_t{1} << 20));
    std::string failure = bytes.failure;
    if (failure.empty())
    {
        auto decoded = decode_automation (reinterpret_cast<const uint8_t*> (bytes.bytes.data()), bytes.bytes.size());
        if (decoded.automation)
        {
            Shared automation = std::make_shared<const model::SceneAutomation> (std::move (*decoded.automation));
            const std::lock_guard lock (automationCacheMutex);
            // Another thread may have decoded it meanwhile: the first one stays.
            if (const auto found = automationCache.find (path); found != automationCache.end())
                return found->second.automation;
            keep (path, automation, decoded.decoded_bytes);
            return automation;
        }
        failure = decoded.failure;
    }
    juce::Logger::writeToLog ("no automation from " + path + ": " + juce::String (failure));
    if (failure_out != nullptr)
        *failure_out = failure;
    return no_automation();
}

std::string Automation_cache::store (const juce::File& file,
                                     const model::SceneAutomation& automation,
                                     const File_system_calls& calls)
{
    {
        auto shared = std::make_shared<const model::SceneAutomation> (automation);
        const std::lock_guard lock (automationCacheMutex);
        if (const auto found = automationCache.find (file.getFullPathName()); found != automationCache.end())
            forget (found);
        keep (file.getFullPathName(), std::move (shared), estimated_bytes (automation));
    }
    try
    {
        const auto bytes = encode_automation (automation);
        return write_file_atomically (file, bytes.data(), bytes.size(), calls);
    }
    catch (const std::exception& error)
    {
        return "cannot save " + file.getFullPathName().toStdString() + " (" + error.what() + ")";
    }
}

void Automation_cache::keep (const juce::String& path, Shared automation, std::size_t bytes)
{
    // One larger than the whole cache is handed out but not kept; else the least recently
    // used go until it fits.
    if (bytes > maxBytes)
        return;
    while (!uses.empty() && heldBytes + bytes > maxBytes)
        forget (automationCache.find (uses.back()));
    uses.push_front (path);
    automationCache[path] = {std::move (automation), bytes, uses.begin()};
    heldBytes += bytes;
}

void Automation_cache::forget (std::map<juce::String, Entry>::iterator entry)
{
    heldBytes -= entry->second.bytes;
    uses.erase (entry->second.use);
    automationCache.erase (entry);
}

bool Automation_cache::contains (const juce::File& file) const
{
    const std::lock_guard lock (automationCacheMutex);
    return automationCache.count (file.getFullPathName()) > 0;
}

std::size_t Automation_cache::held_bytes() const
{
    const std::lock_guard lock (automationCacheMutex);
    return heldBytes;
}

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
