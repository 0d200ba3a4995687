#pragma once

#include <juce_core/juce_core.h>

namespace diagnostics
{
// A server's reply (or JSON text stored in a file) parsed as JSON, or void. The framework's
// parser overflows on an integer of more than 18 digits and on an exponent of more than 9,
// so a text holding one is not parsed at all: no answer of the crash-report server, and
// nothing this program stores, has such a number.
juce::var parse_json_reply (const juce::String& body);
} // namespace diagnostics
