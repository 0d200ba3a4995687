#include "Automation_cache.h"

#include "DSP/Player/Automation_codec.h"
#include "zk_utils/Regular_file.h"

namespace zk
{
namespace model = zk::orvane::model;

model::SceneAutomation Automation_cache::read (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const std::lock_guard lock (automationCacheMutex);
    if (const auto found = automationCache.find (path); found != automationCache.end())
        return found->second;

    // Compressed data is never much larger than what it inflates to.
    const auto bytes = read_regular_file (file, max_inflated_automation_bytes + (std::size_t{1} << 20));
    std::string failure = bytes.failure;
    if (failure.empty())
    {
        auto decoded = decode_automation (reinterpret_cast<const uint8_t*> (bytes.bytes.data()), bytes.bytes.size());
        if (decoded.automation)
            return automationCache.emplace (path, std::move (*decoded.automation)).first->second;
        failure = decoded.failure;
    }
    juce::Logger::writeToLog ("no automation from " + path + ": " + juce::String (failure));
    return {};
}

std::string Automation_cache::store (const juce::File& file,
                                     const model::SceneAutomation& automation,
                                     const File_system_calls& calls)
{
    {
        const std::lock_guard lock (automationCacheMutex);
        automationCache[file.getFullPathName()] = automation;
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

bool Automation_cache::contains (const juce::File& file) const
{
    const std::lock_guard lock (automationCacheMutex);
    return automationCache.count (file.getFullPathName()) > 0;
}

Automation_cache& Automation_cache::process_wide()
{
    static Automation_cache cache;
    return cache;
}
} // namespace zk
