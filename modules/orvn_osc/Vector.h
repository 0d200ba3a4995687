#pragma once

#include <juce_osc/juce_osc.h>

namespace orvn
{
// Three floats: a position, a colour (red, green, blue) or one part of a transform.
struct Vector
{
    float x = 0;
    float y = 0;
    float z = 0;

    // Appends three float32 arguments.
    void toOSC (juce::OSCMessage& message) const;

    // Reads three float32 arguments from `index`: returns 3, or 0 with `out` untouched.
    static int fromOSC (Vector& out, const juce::OSCMessage& message, int index);

    bool operator== (const Vector&) const = default;
};
} // namespace orvn
