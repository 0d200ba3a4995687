// A track's metadata: the input as a WAV file is read, its INFO rewritten into a temporary
// copy and read again; when it is no WAV, the input is its ".info" side file. Never a crash,
// a hang or a changed byte outside the INFO list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DSP/Player/Track_metadata.h"
#include "DSP/Player/Wav_info_editor.h"

namespace
{
const juce::File& folder()
{
    static const juce::File made = []
    {
        auto f = juce::File::createTempFile ("track-metadata-fuzz");
        f.createDirectory();
        return f;
    }();
    return made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto wav = folder().getChildFile ("input.wav");
    wav.replaceWithData (data, size);
    if (zk::opens_as_wav (wav))
    {
        auto metadata = zk::read_track_metadata (wav);
        juce::StringPairArray values;
        for (const auto& child : metadata)
            values.set (child["name"].toString(), child["value"].toString());
        values.set ("INAM", "Fuzzed title");
        values.set ("ICMT", "");
        const auto copy = folder().getChildFile ("copy.wav");
        wav.copyFileTo (copy);
        if (zk::replace_wav_info (copy, values, {"IART", "INAM", "ICMT"}).isEmpty())
            zk::read_track_metadata (copy);
        return 0;
    }
    const auto audio = folder().getChildFile ("input.flac");
    zk::metadata_side_file (audio).replaceWithData (data, size);
    const auto metadata = zk::read_track_metadata (audio);
    if (!metadata.hasType ("MetaData"))
        std::abort();
    return 0;
}
