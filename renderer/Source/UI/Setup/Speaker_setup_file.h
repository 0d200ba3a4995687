#pragma once

#include <cstddef>
#include <optional>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

#include "UI/Setup/Setup_validation.h"

// Setup files are a few kilobytes; anything far larger is not one.
constexpr std::size_t max_speaker_setup_file_size = 1 << 20;
// One speaker per output channel at most; a file of more (an empty speaker takes one byte)
// would make validating and post-processing it take minutes.
constexpr std::size_t max_setup_file_speakers = 1024;

struct Speaker_setup_file_contents
{
    std::optional<zk::orvane::model::Speaker_setup> setup;
    // Why there is no setup; empty when there is one.
    juce::String failure;
};

// Decodes the bytes of a ".speaker_setup" file (one Speaker_setup in the binary protocol).
Speaker_setup_file_contents parse_speaker_setup (const void* data, std::size_t size);

// Reads a whole regular file of at most max_speaker_setup_file_size bytes and decodes it.
Speaker_setup_file_contents read_speaker_setup_file (const juce::File& file);

// Validates a setup of three groups against the layouts the preview would compute for it.
Setup_validation check_speaker_setup (const zk::orvane::model::Speaker_setup& setup);

// What LOAD decides about a file's bytes: decoded, three groups forced, validated against
// the layouts the preview would compute. Validation runs only for a decoded setup.
struct Checked_speaker_setup
{
    Speaker_setup_file_contents contents;
    Setup_validation validation;
};
Checked_speaker_setup check_speaker_setup_bytes (const void* data, std::size_t size);
