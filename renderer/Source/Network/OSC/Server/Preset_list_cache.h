#pragma once

#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

// The "/orvn/preset_list" reply, encoded once and kept until the presets folder or the
// current preset name changes: a folder of hundreds of presets is then read, sorted and
// encoded once per change instead of once per request. The folder counts as changed when
// its identity or its modification or change time (to the nanosecond) differs; a folder
// modified within the last second is read again each time, since two changes within one
// tick of the file system's clock would leave the same time behind. Message thread.
class Preset_list_cache
{
public:
    struct Reply
    {
        std::vector<char> bytes;
        bool whole = false; // false when the names did not fit the encoder
    };

    const Reply& reply (const juce::File& folder, const juce::String& current_name);

    // How many times the folder was read.
    int scans() const { return scan_count; }

private:
    struct Stamp
    {
        std::uint64_t device = 0, inode = 0;
        std::int64_t modified_ns = 0, changed_ns = 0;
        bool operator== (const Stamp&) const = default;
    };

    static bool stamp_of (const juce::File& folder, Stamp& stamp);

    juce::File cached_folder;
    juce::String cached_name;
    Stamp cached_stamp;
    bool valid = false;
    Reply cached;
    int scan_count = 0;
};
