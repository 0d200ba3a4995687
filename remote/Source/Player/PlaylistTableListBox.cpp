/*
 * Sets up the playlist's header and sizes once, in the constructor; the column ids come from
 * PlaylistListboxModel, so that its cells land under the right titles.
 */
#include "Player/PlaylistTableListBox.h"

#include "Player/PlaylistListboxModel.h"

namespace orvn::remote
{
PlaylistTableListBox::PlaylistTableListBox (juce::TableListBoxModel* model) : juce::TableListBox ("playlist", model)
{
    using M = PlaylistListboxModel;
    using H = juce::TableHeaderComponent;
    const int fixed = H::visible | H::resizable | H::draggable;
    // The play column lacks this menu flag, so the user cannot hide it from the column menu.
    const int listed = fixed | H::appearsOnColumnMenu;
    auto& header = getHeader();
    header.addColumn ("", M::playColumn, 50, 50, 50, fixed);
    // A maximum of -1 means no limit: the other columns are pinned to 341 in all, so in a header
    // 1000 wide this one gets 659.
    header.addColumn ("AUDIO FILE", M::fileColumn, 150, 30, -1, listed);
    header.addColumn ("3D", M::automationColumn, 55, 55, 55, listed);
    header.addColumn ("START", M::startColumn, 126, 126, 126, listed);
    header.addColumn ("GAIN (dB)", M::gainColumn, 55, 55, 55, listed);
    header.addColumn ("DIRECT OUT", M::directOutColumn, 55, 55, 55, listed);
    header.setStretchToFitActive (true);
    header.setSortColumnId (M::startColumn, true);
    header.getProperties().set ("fontSize", 26.0);
    header.getProperties().set ("justification", juce::Justification::centredLeft);
    setHeaderHeight (50);
    setRowHeight (50);
    // One vertical step is one row height.
    getViewport()->setSingleStepSizes (20, 50);
}
} // namespace orvn::remote
