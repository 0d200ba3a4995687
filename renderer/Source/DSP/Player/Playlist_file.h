#pragma once

#include <juce_core/juce_core.h>

#include "DSP/Player/Playlist.h"
#include "zk_utils/Atomic_file.h"

// The ".ORVNPlaylist" file: an XML element "Playlist" with one "PlaylistItem" per item.
namespace zk
{
struct Playlist_file_read
{
    Playlist playlist;
    // Empty when the file was a well-formed playlist (which may hold no items); else why
    // it could not be read, and the playlist is empty.
    juce::String failure;
};

// Reads the file; paths of audio files are taken from the file's folder, values beyond
// what an item can hold are limited, unknown elements are logged and skipped.
Playlist_file_read read_playlist_file (const juce::File& file);

// Writes the items in their order, replacing the file atomically. Returns the reason when
// the file was not written (it then keeps its old content), else an empty string.
juce::String write_playlist_file (const juce::File& file,
                                  const Playlist& playlist,
                                  const File_system_calls& calls = posix_file_system());

// The "gain" attribute: decibels with two decimals, "+" from 0 up, "-INF dB" at -100 dB or below.
juce::String gain_to_text (double gain);
// The linear gain of a "gain" text, limited to -100..+24 dB: -100 dB or less (minus
// infinity too) is 0, a text that is no finite number is 0 dB.
double gain_from_text (const juce::String& text);

// The "start" attribute: the pieces from the end are the fourth field (hundredths of a
// second), seconds, minutes and hours; a fourth field above 99 carries into the seconds,
// seconds above 59 into the minutes and so on; the result is limited to 255:59:59:99.
orvn::Timecode start_from_text (const juce::String& text);
} // namespace zk
