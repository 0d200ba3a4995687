#pragma once

#include <cstdint>

#include <juce_osc/juce_osc.h>

namespace orvn
{
// Hours, minutes, seconds and frames; each field holds 0..255 and carries no frame rate.
struct Timecode
{
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;

    // "hh:mm:ss:ff", each field at least two digits.
    juce::String toString() const;

    // Reads the text form from its end: the last token is the frames. Never fails;
    // a missing or unreadable field is 0.
    static Timecode fromString (const juce::String& text);

    // A time in seconds with hundredths in the fourth field, as the player's starts, its
    // table and transport and the remote show times. Times before 0 and values that are
    // not finite give 0; the hours keep their low 8 bits.
    static Timecode fromSeconds (double seconds);
    // The seconds of a time whose fourth field holds hundredths.
    double toSeconds() const;

    // Appends four int32 arguments.
    void toOSC (juce::OSCMessage& message) const;

    // Reads four int32 arguments from `index`: returns 4, or 0 with `out` untouched.
    static int fromOSC (Timecode& out, const juce::OSCMessage& message, int index);

    bool operator== (const Timecode&) const = default;
};
} // namespace orvn
