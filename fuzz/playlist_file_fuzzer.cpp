// A playlist file: whatever it holds, reading it gives items with bounded values or a reason,
// never a crash or a hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DSP/Player/Playlist_file.h"

namespace
{
const juce::File& playlist_file()
{
    static const juce::File file = juce::File::createTempFile (".ORVNPlaylist");
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    playlist_file().replaceWithData (data, size);
    const auto read = zk::read_playlist_file (playlist_file());
    for (const auto& item : read.playlist)
    {
        if (!(item.gain >= 0.0 && item.gain <= std::pow (10.0, 24.0 / 20.0) + 1e-9))
            std::abort();
        const auto& t = item.transform;
        for (const float value : {t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz})
            if (!std::isfinite (value))
                std::abort();
        if (item.start.frames > 99 || item.start.seconds > 59 || item.start.minutes > 59)
            std::abort();
    }
    return 0;
}
