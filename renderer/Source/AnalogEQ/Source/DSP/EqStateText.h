#pragma once

#include <cstddef>
#include <string_view>

#include <juce_audio_processors/juce_audio_processors.h>

namespace AnalogEQ
{
// An EQ state is a few kilobytes; text far beyond that is not one.
inline constexpr std::size_t maxStateTextBytes = 1 << 20;

// The EQ state held by text read from outside (a preset file), repaired for these parameters
// (every one gets a valid value). Invalid when the text is too long, not safe to hand to the
// parser, or holds no XML element. Any root element is accepted.
juce::ValueTree readStateText (std::string_view bytes, const juce::Array<juce::AudioProcessorParameter*>& parameters);

// The EQ state a preset file holds, read as readStateText reads text. Invalid when the file is
// no regular file (a FIFO, a device, a folder, a dangling link), too long or unreadable.
juce::ValueTree readStateFile (const juce::File& file, const juce::Array<juce::AudioProcessorParameter*>& parameters);

// The tree as the framework's default XML text: the UTF-8 declaration, "\r\n" line ends,
// lines wrapped at 60 columns. Empty for an invalid tree.
juce::String stateText (const juce::ValueTree& tree);
} // namespace AnalogEQ
