#pragma once

#include <utility>
#include <vector>

#include "zk_utils/Alert_notifier.h"

// Keeps every warning the code under test asks to show, in order.
struct Recorded_alerts : zk::Alert_notifier
{
    std::vector<std::pair<juce::String, juce::String>> warnings;
    void show_warning (const juce::String& title, const juce::String& message) override
    {
        warnings.emplace_back (title, message);
    }
};
