// Program shell. Start-up: the command line, read before anything else starts.
#pragma once

#include <juce_core/juce_core.h>

// The command line, read once before anything else of the start-up but crash reporting.
// Returns command_line_continue to go on; any other value ends the program with it as
// the exit status (0 after "--help" or "--list-app-properties").
constexpr int command_line_continue = 42;

int perforrmCommandLine (const juce::ArgumentList& arguments);

// The option that sets a settings key: "masterGain" -> "--master-gain".
juce::String toLongOption (juce::String key);

// A settings subfolder must stay inside the settings folder: relative, no "..".
bool is_valid_settings_subfolder (const juce::String& subfolder);

// The program's arguments as the start-up reads them.
juce::ArgumentList make_argument_list (const juce::StringArray& parameters);
