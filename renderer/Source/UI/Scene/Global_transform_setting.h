#pragma once

#include <optional>

#include <juce_core/juce_core.h>

#include "orvn_math/Transform.h"

// The "globalTransform" setting: nine numbers joined by ";", scale x, y, z, rotation x, y, z
// (degrees), translation x, y, z.

// The transform the text gives, read over `current`: a piece that reads as no finite number
// keeps that value of `current` (and logs a line). Nothing, with a line on std::clog, when the
// text has other than nine pieces.
std::optional<Transform> parse_global_transform (const juce::String& text, const Transform& current);

// Each value with up to six significant digits and no trailing zeros.
juce::String global_transform_text (const Transform& transform);
