#pragma once

#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

// The sizes in the header of a WAV take, set from the outside of the writer: once a take
// fails, the writer's own idea of its length counts frames the disk never took.
namespace wav_take_header
{
// Where a WAV file's data chunk begins: the offset of its first sample. None when the file
// does not start as a WAV file (RIFF or RF64) with a data chunk.
std::optional<std::int64_t> data_start (int fd);

// Whole frames of block_align bytes on disk after the data chunk's start.
std::int64_t frames_on_disk (int fd, std::int64_t data_start, int block_align);

// Cuts the file after `frames` frames and sets its sizes to them: RIFF while they fit,
// else RF64 with a ds64 chunk in place of the padding chunk the writer leaves for it.
// Empty, or the reason.
juce::String set_frames (int fd, std::int64_t frames, int block_align);
} // namespace wav_take_header
