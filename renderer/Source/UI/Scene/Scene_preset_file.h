#pragma once

#include <cstddef>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

// What a scene preset file gives: the sources that may go to the OSC proxies, how many
// entries were left out, or why nothing could be read.
struct Scene_preset_contents
{
    std::vector<zk::orvane::model::Source> sources;
    std::size_t dropped = 0;
    // Empty when the file was read and decoded.
    juce::String failure;
};

inline constexpr std::size_t max_scene_preset_bytes = 4u << 20;

// Decodes a preset's bytes and keeps the entries a proxy can take: a channel in 0..255 not
// taken by an earlier entry, and finite position, gain, lfe, colour and attenuations.
Scene_preset_contents decode_scene_preset (const void* data, std::size_t size);

// The same for a regular file of at most max_scene_preset_bytes.
Scene_preset_contents read_scene_preset (const juce::File& file);
