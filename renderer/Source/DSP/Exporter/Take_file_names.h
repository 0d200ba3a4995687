#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace take_file_names
{
// A channel label as part of a file name: the text before its first zero byte, with '/'
// and control characters (which come from plug-ins and OSC as they please) replaced by '_'.
juce::String legal_label (const char* label, std::size_t max_bytes);

// A name the user typed for a take, as a file name by the same rule, without the spaces
// around it; empty when nothing is left.
juce::String legal_name (const juce::String& typed);

// The automation file of a take: its file name without the extension, ".ORVNAutomation".
juce::File automation_file (const juce::File& take);

// The mono files of a take: base name, "-", the two-digit (or longer) number from 01, "-",
// the label and the take's extension, in the take's folder. Empty with `failure` set when a
// name would leave that folder.
std::vector<juce::File>
mono_files (const juce::File& take, const std::vector<juce::String>& labels, juce::String& failure);

// The files in a folder still named as a running take's ("<name>.recording"): left by a run
// that ended while it recorded. Oldest first (last modified; of the same time, by name with
// numbers as numbers); none for a folder that is not one.
std::vector<juce::File> leftover_takes (const juce::File& folder);

// What the user is told about them at the next start; empty for none.
juce::String leftover_takes_notice (const std::vector<juce::File>& leftovers);
} // namespace take_file_names
