/*
 * Serves the encoded list from memory while folder, stamp and current name match the last scan,
 * and rebuilds it otherwise. reply() stamps the folder before listing it, so a preset added during
 * the listing leaves a different stamp on disk and the next call scans again. Without a readable
 * stamp the reply is still built, but not kept for later calls.
 */
#include "Network/OSC/Server/Preset_list_cache.h"

#include <ctime>
#include <sys/stat.h>

#include <juce_osc/juce_osc.h>

#include "orvn_osc/OSCMessageEncoder.h"
#include "orvn_osc/Osc_address_table.h"

namespace
{
constexpr std::int64_t nanoseconds_per_second = 1000000000;

std::int64_t nanoseconds (const timespec& t)
{
    return static_cast<std::int64_t> (t.tv_sec) * nanoseconds_per_second + t.tv_nsec;
}
} // namespace

bool Preset_list_cache::stamp_of (const juce::File& folder, Stamp& stamp)
{
    struct stat info
    {
    };
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    stamp = {static_cast<std::uint64_t> (info.st_dev),
             static_cast<std::uint64_t> (info.st_ino),
             nanoseconds (info.st_mtim),
             nanoseconds (info.st_ctim)};
    return true;
}

// The reference is to the cache's own member: the next call that scans overwrites what it shows.
const Preset_list_cache::Reply& Preset_list_cache::reply (const juce::File& folder, const juce::String& current_name)
{
    Stamp stamp;
    const bool stamped = stamp_of (folder, stamp);
    if (valid && stamped && stamp == cached_stamp && folder == cached_folder && current_name == cached_name)
        return cached;

    timespec now{};
    ::clock_gettime (CLOCK_REALTIME, &now);
    ++scan_count;
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.ORVNSettings"))
        names.add (file.getFileNameWithoutExtension());
    names.sort (true);

    juce::OSCMessage message (orvn::reply_of (orvn::Osc_handler::get_preset_list));
    message.addString (current_name);
    for (const auto& name : names)
        message.addString (name);
    cached.whole = orvn::encodeOSCMessage (message, cached.bytes);

    // A folder modified at 10.0 s and read at 10.6 s is not kept; read at 11.2 s it is. A
    // modification time ahead of the clock gives a negative difference, so it is not kept either.
    valid = stamped && nanoseconds (now) - stamp.modified_ns > nanoseconds_per_second;
    cached_stamp = stamp;
    cached_folder = folder;
    cached_name = current_name;
    return cached;
}
