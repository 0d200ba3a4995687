#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

// Which of Ctrl+1 ... Ctrl+8 a key press is, by its key code and not by the character it
// types: with Ctrl held, X11 turns the 8 into DEL (0x7f), and other systems report the
// keypad's digits by codes of their own. 0..6 are the tabs, 7 the info screen.
std::optional<int> tab_shortcut_index (const juce::KeyPress& key);
