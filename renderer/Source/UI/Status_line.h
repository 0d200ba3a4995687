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

// "ORVN | PRESET: ... ; XRuns: ... | TC: ... | IPs: ... | CPU: ...%". The preset name
// goes in last, so a name holding a placeholder shows as typed.
juce::String make_status_line (const Status_values& values);

// The machine's IPv4 addresses other than 127.0.0.1, each once, joined with ", ".
juce::String ipv4_address_list();
