/*
 * Maps a key press to an index by range checks on its key code, once the command modifier is known
 * to be the only one held.
 */
#include "Tab_shortcuts.h"

namespace
{
constexpr int shortcut_count = 8;
constexpr int x11_control_8 = 0x7f;
} // namespace

std::optional<int> tab_shortcut_index (const juce::KeyPress& key)
{
    // JUCE keeps mouse buttons among the modifiers, so a held button would fail the exact
    // comparison below.
    const auto modifiers = key.getModifiers().withoutMouseButtons();
    if (modifiers != juce::ModifierKeys (juce::ModifierKeys::commandModifier))
        return std::nullopt;
    const int code = key.getKeyCode();
    if (code >= '1' && code < '1' + shortcut_count)
        return code - '1';
    if (code >= juce::KeyPress::numberPad1 && code < juce::KeyPress::numberPad1 + shortcut_count)
        return code - juce::KeyPress::numberPad1;
    if (code == x11_control_8)
        return shortcut_count - 1;
    return std::nullopt;
}
