#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "zk_utils/Atomic_file.h"

namespace zk
{
// Rewrites the LIST "INFO" chunks of a RIFF WAVE file and nothing else: every other chunk is
// copied byte for byte (audio, "fmt ", "bext", cue points, chunks nobody here knows) into a
// temporary file in the same folder, which keeps the file's mode bits and then replaces it.
// Of the INFO entries, only those of `ids` change, to their values in `values` (an empty
// value removes the entry), in the first INFO list; later lists lose their entries of `ids`.
// The other entries stay byte for byte as they were. Values are stored as UTF-8, each entry
// padded to an even length. A symbolic link is followed: its target is edited. A file with
// other hard links is not edited, as replacing it would part it from them. Returns the reason
// when the file was left unchanged (read-only, RF64, another name, a layout this editor does
// not know, a failed write), else "".
juce::String replace_wav_info (const juce::File& file,
                               const juce::StringPairArray& values,
                               const juce::StringArray& ids,
                               const File_system_calls& calls = posix_file_system());
} // namespace zk

namespace zk
{
// The entries of a RIFF WAVE file's INFO lists as the editor above sees them: walked with
// their pad bytes, ids in upper case, each id once (its first entry, the one the editor
// rewrites), values up to their first NUL. Entries before a damaged one are kept. Nothing
// when the file is no RIFF WAVE file or holds no INFO list.
std::optional<std::vector<std::pair<juce::String, juce::String>>> read_wav_info (const juce::File& file);
} // namespace zk

namespace zk
{
// False for a RIFF WAVE file with a chunk other than "data" that claims more bytes than the
// file holds: the framework's WAV reader allocates what such a chunk claims (up to 4 GiB)
// before it reads it, so such files are not handed to it. True for anything else.
bool wav_chunks_fit (const juce::File& file);
} // namespace zk
