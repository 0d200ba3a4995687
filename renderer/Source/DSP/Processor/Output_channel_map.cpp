/*
 * Packs the speaker channels in use onto consecutive device outputs, and looks single channels up
 * in the resulting table.
 */
#include "Output_channel_map.h"

#include <algorithm>
#include <set>

std::vector<unsigned> make_output_channel_map (const zk::orvane::model::Speaker_setup& setup, unsigned device_outputs)
{
    device_outputs = std::min (device_outputs, max_mapped_outputs);
    // The set drops duplicates and sorts, so the loop below can stop at the first channel that
    // does not fit.
    std::set<int> channels;
    for (const auto& group : setup.groups)
        for (const auto& speaker : group.speakers)
            if (speaker.output_channel >= 0)
                channels.insert (speaker.output_channel);

    std::vector<unsigned> map;
    unsigned k = 0;
    for (const int channel : channels)
    {
        // Channels past the device's outputs play nowhere, and no device has thousands.
        if (k >= device_outputs || static_cast<unsigned> (channel) >= max_mapped_outputs)
            break;
        const auto v = static_cast<std::size_t> (channel);
        if (map.size() < v + 1)
            map.resize (v + 1, 0xFFFFFFFFu);
        // Channels 0, 4 and 6 on a two-output device give map[0] = 0 and map[4] = 1; 6 is dropped
        // and the map has five entries.
        map[v] = k++;
    }
    return map;
}

unsigned map_output_channel (const std::vector<unsigned>& map, int speaker_channel)
{
    if (speaker_channel < 0 || static_cast<std::size_t> (speaker_channel) >= map.size())
        return 0xFFFFFFFFu;
    return map[static_cast<std::size_t> (speaker_channel)];
}
