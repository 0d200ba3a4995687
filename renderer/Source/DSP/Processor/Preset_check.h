#pragma once

#include <juce_core/juce_core.h>

// Why a preset file's bytes may not replace the settings, or empty when they may: they
// must read as the settings store reads its file, and the speaker setup the next start
// restores from them must decode. A preset that fails would otherwise be moved aside at
// the next start, taking the user's previous settings with it.
juce::String preset_problem (const juce::MemoryBlock& bytes);
