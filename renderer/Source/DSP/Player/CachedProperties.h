#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

// Facts about an item's audio file and its automation, gathered once on first request.
struct CachedProperties
{
    // The facts were gathered, whether or not the file could be read.
    bool valid = false;
    // The item's automation file is a regular file (whether or not it could be read).
    bool hasAutomationFile = false;
    // 0 when no reader was created.
    double sampleRate = 0.0;
    uint32_t bitsPerSample = 0;
    int64_t lengthInSamples = 0;
    uint32_t numChannels = 0;
    // Why the audio file cannot be opened; empty when it can. Shared text: an item that opens
    // carries no copy of its own.
    juce::String problem;
    // Sources in the first key frame of the item's automation; 0 without one.
    int64_t automationSourceCount = 0;

    // Seconds, or 0 when the file could not be read.
    double durationInSeconds() const
    {
        return sampleRate > 0.0 ? static_cast<double> (lengthInSamples) / sampleRate : 0.0;
    }
};
