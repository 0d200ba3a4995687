#pragma once

#include <juce_core/juce_core.h>

// The main window's title: the program's status, rebuilt once a second.
struct Status_values
{
    juce::String preset;
    int dropouts = 0;
    juce::String timecode;
    juce::String addresses;
    double cpu = 0.0; // 0..1
    bool has_device = true;
};

// What of the status a title shows: all of it, unless a narrow title bar asks for less.
struct Status_parts
{
    juce::String preset;
    juce::String addresses;
    bool with_addresses = true;
    bool with_timecode = true;
    bool with_preset = true; // else the left part is "ORVN" alone
    bool with_left = true;
};

// "ORVN | PRESET: ... ; XRuns: ... | TC: ... | IPs: ... | CPU: ...%", and " | NO AUDIO
// DEVICE" without a device. A preset name holding a placeholder shows as typed.
juce::String make_status_line (const Status_values& values);
juce::String make_status_line (const Status_values& values, const Status_parts& parts);

// The machine's IPv4 addresses other than 127.0.0.1, each once, joined with ", ".
juce::String ipv4_address_list();
