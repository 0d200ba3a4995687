#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The list of a preset bar. A box tells its listeners only of a change, but picking the
// preset already shown must load it again (after a failed load, or to undo edits): every
// choice in its menu, the shown one too, selects the item silently and calls `onPick`.
class Preset_combo_box : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void showPopup() override;

    std::function<void()> onPick;
};
