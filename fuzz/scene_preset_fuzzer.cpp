// Scene preset files: bytes go the SCENE page's way (decode, then keep only what a proxy can
// take). Nothing may crash, and every source kept must have a channel in 0..255 that no other
// kept source has, and finite numbers.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "UI/Scene/Scene_preset_file.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size > max_scene_preset_bytes)
        return 0;
    const auto contents = decode_scene_preset (data, size);
    if (contents.failure.isNotEmpty() && !contents.sources.empty())
        __builtin_trap();
    std::array<bool, 256> seen{};
    for (const auto& source : contents.sources)
    {
        if (source.channel < 0 || source.channel > 255 || seen[static_cast<std::size_t> (source.channel)])
            __builtin_trap();
        seen[static_cast<std::size_t> (source.channel)] = true;
        const double values[] = {source.position.x,
                                 source.position.y,
                                 source.position.z,
                                 source.gain,
                                 source.lfe,
                                 source.colour.red,
                                 source.colour.green,
                                 source.colour.blue,
                                 source.volume_attenuation,
                                 source.presence_attenuation};
        for (const double value : values)
            if (!std::isfinite (value))
                __builtin_trap();
    }
    return 0;
}
