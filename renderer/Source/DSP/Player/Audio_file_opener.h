#pragma once

#include <memory>
#include <string>

#include <juce_audio_formats/juce_audio_formats.h>

// The files the player opens: 1 to 256 channels (a source or an output each) at a rate a
// device could run at. A header outside them is a crafted or broken file, whose read-ahead
// alone would take gigabytes.
inline constexpr unsigned max_audio_file_channels = 256;
inline constexpr double min_audio_file_rate = 8000.0;
inline constexpr double max_audio_file_rate = 768000.0;

struct Opened_audio_file
{
    // Null when the file cannot be opened; then `problem` says why.
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::string problem;
};

// Opens a regular audio file whose header is within the limits above. Never blocks on a FIFO
// or a device, and a failed allocation is a file that cannot be opened, not an exception.
Opened_audio_file open_audio_file (const juce::File& file);
