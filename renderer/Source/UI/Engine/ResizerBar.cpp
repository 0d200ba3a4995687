/*
 * Keeps the divider's layout and index, so a double click can set its position to half the
 * parent's extent.
 */
#include "ResizerBar.h"

ResizerBar::ResizerBar (juce::StretchableLayoutManager* layout_, int itemIndex_, bool isBarVertical_)
    : juce::StretchableLayoutResizerBar (layout_, itemIndex_, isBarVertical_), layout (layout_), itemIndex (itemIndex_),
      isBarVertical (isBarVertical_)
{
}

void ResizerBar::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* parent = getParentComponent();
    if (parent == nullptr || layout == nullptr)
        return;
    layout->setItemPosition (itemIndex, isBarVertical ? parent->getWidth() / 2 : parent->getHeight() / 2);
    // Makes the parent lay its children out again; setItemPosition changes the layout's figures
    // alone.
    hasBeenMoved();
}
