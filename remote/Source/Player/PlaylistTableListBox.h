#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvn::remote
{
// The player page's playlist: six fixed columns, START shown as the sort column, tall rows. The
// list box already takes a tooltip.
class PlaylistTableListBox : public juce::TableListBox
{
public:
    explicit PlaylistTableListBox (juce::TableListBoxModel* model);
};
} // namespace orvn::remote
