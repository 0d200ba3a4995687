#pragma once

#include <algorithm>

#include <juce_audio_devices/juce_audio_devices.h>

// Channel helpers shared by the test tree's device types without hardware.
namespace device_channels
{
// "<prefix> 1" .. "<prefix> <count>", as a device lists its channels.
inline juce::StringArray names (const juce::String& prefix, int count)
{
    juce::StringArray list;
    for (int i = 0; i < count; ++i)
        list.add (prefix + " " + juce::String (i + 1));
    return list;
}

// Channels the device does not have cannot be active.
inline juce::BigInteger within (juce::BigInteger channels, int count)
{
    channels.setRange (count, std::max (0, channels.getHighestBit() + 1 - count), false);
    return channels;
}
} // namespace device_channels
