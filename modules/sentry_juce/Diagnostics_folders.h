#pragma once

#include <juce_core/juce_core.h>

namespace diagnostics
{
// ${XDG_CONFIG_HOME:-~/.config}/<program>: the settings store's root without its
// subfolder, so that a settings subfolder given on the command line moves neither the
// log files nor the crash records.
juce::File program_folder (const juce::String& program);
juce::File logs_folder (const juce::String& program);
juce::File crashes_folder (const juce::String& program);
} // namespace diagnostics
