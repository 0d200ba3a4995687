#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A layout divider that a double click puts back in the middle of its parent.
class ResizerBar : public juce::StretchableLayoutResizerBar
{
public:
    ResizerBar (juce::StretchableLayoutManager* layout, int itemIndex, bool isBarVertical);

    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    juce::StretchableLayoutManager* layout;
    int itemIndex;
    bool isBarVertical;
};
