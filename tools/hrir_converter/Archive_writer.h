#pragma once

#include <string>

#include <juce_core/juce_core.h>

#include "Dataset_assembly.h"

namespace orvn::hrir
{
// The archive the program embeds: "<name>.flac" (two channels, 16 bits, at the set's rate)
// followed by "<name>.hrir" (the description in the binary protocol), both deflated, with
// a fixed timestamp so that the same set always gives the same bytes.
juce::MemoryBlock write_archive (const Converted_set& set, const std::string& name);
} // namespace orvn::hrir
