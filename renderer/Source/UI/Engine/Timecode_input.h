#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "orvn_osc/Timecode.h"

// What the IN : OUT page needs of the player's timecode input: the channel it listens on,
// what it decoded last, and how many inputs there are to choose from. Message thread.
class Timecode_input
{
public:
    struct Decoded
    {
        orvn::Timecode timecode;
        double frame_rate = 30.0;
        double speed = 1.0;
    };

    virtual ~Timecode_input() = default;

    // The input channel LTC is decoded from: -1 for none, else 0-based. OSC control sets
    // the same value; every change is stored.
    virtual juce::Value& ltc_channel() = 0;
    // The last decoded state, read whole: never a timecode of one frame with the rate of another.
    virtual Decoded decoded_ltc() const = 0;
    virtual int input_channel_count() const = 0;
};
