#pragma once

#include <juce_core/juce_core.h>

namespace diagnostics
{
// A random version-4 UUID, lower-case hex in the 8-4-4-4-12 form: byte i is the top 8
// bits of the generator's next 32-bit value.
juce::String make_uuid (juce::Random& random);
juce::String make_uuid();

// True for a UUID in lower or upper case, with its dashes or without.
bool is_uuid (const juce::String& text);
} // namespace diagnostics
