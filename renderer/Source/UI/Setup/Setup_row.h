#pragma once

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

// One row of the speaker table: a speaker, the group it belongs to and what the last
// validation said about it.
struct Setup_row : zk::orvane::model::Speaker
{
    // The Speaker_type of its group: 0 SPEAKER, 1 SUB, 2 DIRECT.
    int type = zk::orvane::model::Speaker_type::SPEAKER;
    // The ERROR and WARNING lines of the last validation that concern this row.
    juce::String errors;
    juce::String warnings;
};
