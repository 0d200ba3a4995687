/*
 * Turns preset bytes into the list of sources worth passing on, and reports a file that cannot be
 * decoded through the result's failure text instead of an exception. read_scene_preset loads the
 * file under the size limit and hands the bytes to decode_scene_preset, which filters the entries
 * in their stored order.
 */
#include "Scene_preset_file.h"

#include <array>
#include <cmath>
#include <exception>

#include "orvn_model/Model_serialisation.h"
#include "orvn_model/Position_checks.h"
#include "zk_utils/Regular_file.h"

namespace model = zk::orvane::model;

namespace
{
bool usable (const model::Source& source)
{
    const auto& c = source.colour;
    return model::is_finite (source.position) && std::isfinite (source.gain) && std::isfinite (source.lfe) &&
           std::isfinite (c.red) && std::isfinite (c.green) && std::isfinite (c.blue) &&
           std::isfinite (source.volume_attenuation) && std::isfinite (source.presence_attenuation);
}
} // namespace

Scene_preset_contents decode_scene_preset (const void* data, std::size_t size)
{
    Scene_preset_contents contents;
    model::ScenePreset preset;
    try
    {
        preset =
            model::from_memory<model::ScenePreset> (static_cast<const uint8_t*> (data), static_cast<uint32_t> (size));
    }
    catch (const std::exception& e)
    {
        contents.failure = juce::String ("the file is not a scene preset (") + e.what() + ")";
        return contents;
    }
    std::array<bool, 256> taken{};
    for (auto& source : preset.sources)
    {
        const bool in_range = source.channel >= 0 && source.channel < static_cast<int> (taken.size());
        // The range test comes first because it guards the index into taken. Only a kept entry
        // marks its channel: of three entries for channel 3, the first with a NaN gain, the second
        // is kept and dropped ends at 2.
        if (!in_range || taken[static_cast<std::size_t> (source.channel)] || !usable (source))
        {
            ++contents.dropped;
            continue;
        }
        taken[static_cast<std::size_t> (source.channel)] = true;
        contents.sources.push_back (std::move (source));
    }
    return contents;
}

Scene_preset_contents read_scene_preset (const juce::File& file)
{
    const auto read = zk::read_regular_file (file, max_scene_preset_bytes);
    // A failed read returns before decoding, so the reader's own reason is what gets reported.
    if (!read.failure.empty())
    {
        Scene_preset_contents contents;
        contents.failure = juce::String (read.failure);
        return contents;
    }
    return decode_scene_preset (read.bytes.data(), read.bytes.size());
}
