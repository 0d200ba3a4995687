#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "zk_utils/Atomic_file.h"

// The descriptive metadata of a track: a "MetaData" tree with one "Property" child
// ("name", "value", "displayName") per key. WAV and BWF files keep it in their own chunks;
// every other file in a side file beside it.
namespace zk
{
// song.flac gives song.flac.info; a file without an extension gets ".info".
juce::File metadata_side_file (const juce::File& audioFile);

// True when the framework's WAV reader opens the file (regular files only).
bool opens_as_wav (const juce::File& audioFile);

// A WAV file's metadata from its chunks (its INFO entries as the editor walks them); any other file's from its
// side file when that is a safe, well-formed XML file, else an empty "MetaData" tree. A
// side file's "Property" children are taken whatever its root is called.
juce::ValueTree read_track_metadata (const juce::File& audioFile);

// The tree as XML text (declaration, CRLF line ends), written atomically to the side file.
// Returns the reason when it was not written, else "".
juce::String write_metadata_side_file (const juce::File& audioFile,
                                       const juce::ValueTree& metadata,
                                       const File_system_calls& calls = posix_file_system());

struct Metadata_write_result
{
    bool inFile = false;
    bool inSideFile = false;
    // What the user must be told: why a WAV file's values went to the side file, or why
    // they were stored nowhere. Empty when all went as usual.
    juce::String problem;
};

// Stores the values: a WAV file gets the INFO entries of `ids` rewritten in place (the other
// chunks and entries untouched); when that fails, and for every other file, the tree goes to
// the side file. Without ids nothing is written.
Metadata_write_result write_track_metadata (const juce::File& audioFile,
                                            const juce::StringPairArray& values,
                                            const juce::ValueTree& metadata,
                                            const juce::StringArray& ids,
                                            const File_system_calls& calls = posix_file_system());
} // namespace zk
