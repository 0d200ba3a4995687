#pragma once

#include <functional>

#include <juce_core/juce_core.h>

#include "Status_line.h"

// The width in pixels of one part of a title as the title bar draws it.
using Title_text_width = std::function<float (const juce::String&)>;

// The status line made to fit `room` pixels of title text with its two parts (split at
// ";") at least `gap` pixels apart. What gives way, in this order: the end of the preset
// name (which then ends in "..."), the end of the addresses, the addresses, the timecode,
// the preset, the whole left part. XRuns and CPU are never shortened; when even they do
// not fit, they stand alone and the title bar squeezes them.
juce::String fit_status_line (const Status_values& values, float room, float gap, const Title_text_width& width);

// The width of a part of the main window's title in the title bar's font, for a title
// bar `height` pixels high.
float title_text_width (const juce::String& part, int height);
