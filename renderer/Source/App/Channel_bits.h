// Program shell. The device: channel sets as the device manager writes them, one bit a channel.
#pragma once

#include <algorithm>

#include <juce_core/juce_core.h>

// The channels of `bits` below `count`: those a device with `count` channels has.
inline juce::BigInteger channels_below (juce::BigInteger bits, int count)
{
    bits.setRange (count, std::max (0, bits.getHighestBit() + 1 - count), false);
    return bits;
}
