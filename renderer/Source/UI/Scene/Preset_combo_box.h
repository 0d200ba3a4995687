#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The list of a preset bar. Every other entry chosen in its menu is selected silently and
// `onPick` is called, so that the bar loads it and, when the load fails, shows the preset in
// use again without a second notification; a preset that failed is therefore never the one
// shown and picking it again tries again. The shown entry chosen again changes nothing: it is
// the preset in use, and loading it would throw away the edits made since.
class Preset_combo_box : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    void showPopup() override;

    std::function<void()> onPick;
};
