/*
 * Keeps the table, its list and the player in step. Cells write through pointers into
 * `tableItems`, so loading and deleting follow one order: end open edits, change the list, let the
 * table bind its cells again, then hand the list to the player. After the hand-over the header
 * re-sorts and the selection is reported if it now stands on another file. In the other direction
 * poll() turns the player's current item into a row number that the cells read when they paint.
 */
#include "UI/Player/PlaylistComponent.h"

#include "DSP/Player/PlaylistPlayer.h"
#include "UI/Player/Containing_folder.h"

namespace
{
// Columns appear in the order of the table below. `title` is the untranslated text; the
// constructor translates it when it adds the column.
struct Column
{
    int id;
    const char* title;
    int width, minimum, maximum;
};

// Width, minimum and maximum in pixels; -1: no limit.
const Column columns[] = {{PlaylistListboxModel::playColumn, "", 50, 50, 50},
                          {PlaylistListboxModel::fileColumn, "AUDIO FILE", 150, 30, -1},
                          {PlaylistListboxModel::automationColumn, "3D", 55, 55, 55},
                          {PlaylistListboxModel::startColumn, "START", 126, 126, 126},
                          {PlaylistListboxModel::durationColumn, "DURATION", 126, 126, 126},
                          {PlaylistListboxModel::gainColumn, "GAIN (dB)", 55, 55, 55},
                          {PlaylistListboxModel::transformColumn, "XFORM", 100, 100, 100},
                          {PlaylistListboxModel::directOutColumn, "DIRECT OUT", 55, 55, 55},
                          {PlaylistListboxModel::deleteColumn, "", 50, 50, 50}};

// Delete and Backspace without modifiers: they remove the selected row.
bool isDeleteKey (const juce::KeyPress& key)
{
    return !key.getModifiers().isAnyModifierKeyDown() &&
           (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey);
}

// Visits a component before its children, so a visit may remove the children of the component it
// is given, as closing a label's editor does. It must not add or remove siblings, since their
// array is being walked.
template <typename Visit> void forEachDescendant (juce::Component& parent, Visit visit)
{
    for (auto* child : parent.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}
} // namespace

PlaylistComponent::PlaylistComponent (PlaylistPlayer& player,
                                      zk::Alert_notifier& alerts_,
                                      PresetManager::Revealer reveal_)
    : playlistPlayer (player), alerts (alerts_), reveal (std::move (reveal_))
{
    // The model refers to `tableItems` and the table holds a plain pointer to the model, so they
    // are made in this order and destroyed in the opposite one.
    model = std::make_unique<PlaylistListboxModel> (tableItems, *this);
    playlistTable = std::make_unique<PlaylistTableListBox> (model.get());
    playlistTable->setName ("playlist");

    auto& header = playlistTable->getHeader();
    // The sortable flag is left out, so a click on a header does not change the order: the table
    // stays sorted by start, as set below.
    const int fixed = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable |
                      juce::TableHeaderComponent::draggable;
    for (const auto& column : columns)
    {
        // The play and delete columns have no title and would be blank entries in the menu that
        // shows and hides columns.
        const bool onMenu =
            column.id != PlaylistListboxModel::playColumn && column.id != PlaylistListboxModel::deleteColumn;
        header.addColumn (TRANS (column.title),
                          column.id,
                          column.width,
                          column.minimum,
                          column.maximum,
                          fixed | (onMenu ? juce::TableHeaderComponent::appearsOnColumnMenu : 0));
    }
    // AUDIO FILE alone has room to stretch. The other columns add up to 617 pixels, so with 1000
    // visible pixels and no column hidden it gets 383.
    header.setStretchToFitActive (true);
    playlistTable->setHeaderHeight (50);
    header.setSortColumnId (PlaylistListboxModel::startColumn, true);
    header.getProperties().set ("fontSize", 26.0);
    header.getProperties().set ("justification", juce::Justification::centredLeft);
    playlistTable->setRowHeight (50);
    playlistTable->getViewport()->setSingleStepSizes (20, 50);
    playlistTable->setMultipleSelectionEnabled (false);
    addAndMakeVisible (*playlistTable);
    // The start cells open an editor in place; leaving one commits it (and re-sorts the table).
    playlistTableTabbing = std::make_unique<Table_cell_tabbing> (
        *playlistTable,
        [] (juce::Component& cell) { return dynamic_cast<PlaylistListboxModel::TimecodeEdit*> (&cell) != nullptr; },
        [] (juce::Component& cell) { static_cast<juce::Label&> (cell).hideEditor (false); },
        [] (juce::Component& cell) { static_cast<juce::Label&> (cell).showEditor(); });

    setSize (600, 400);
}

// An open edit is committed while the list, table and player link still work. Then the tabbing
// goes before the table it watches, and the table before its model.
PlaylistComponent::~PlaylistComponent()
{
    endEdits();
    playlistTableTabbing.reset();
    playlistTable.reset();
    model.reset();
}

// Does the sorting and preparing on the calling thread. The prepared data is made from the sorted
// list before that list is moved away.
void PlaylistComponent::loadItems (const Playlist& items)
{
    // In the table's order at once, so the row selected next is the item reported.
    auto sorted = items.sortedByStart();
    auto prepared = PlaylistPlayer::prepare (sorted);
    loadItems (std::move (sorted), std::move (prepared));
}

void PlaylistComponent::loadItems (Playlist sorted, PlaylistPlayer::Prepared prepared)
{
    endEdits();
    // After the swap `sorted` holds the old items. They live until this function ends, so the
    // cells' old pointers stay valid until updateContent() has bound them to the new list.
    std::swap (tableItems, sorted);
    playlistTable->updateContent();
    playlistPlayer.setPreparedPlaylist (std::move (prepared));
    showHandedOver();
}

void PlaylistComponent::playlistChanged (juce::Component*)
{
    playlistPlayer.setPlaylist (tableItems);
    showHandedOver();
}

void PlaylistComponent::showHandedOver()
{
    playlistTable->getHeader().reSortTable();
    if (playlistTable->getNumSelectedRows() == 0 && !tableItems.empty())
        playlistTable->selectRow (0);
    followSelection();
}

// A selected row beyond the end of a list that has just shrunk counts as no selection. The
// listener gets a copy, so it may change the list, and `toldFile` is set before the call so that
// followSelection() called from within does not report the same file again.
void PlaylistComponent::selectionChanged()
{
    const auto row = playlistTable->getSelectedRow (0);
    const bool listed = row >= 0 && row < static_cast<int> (tableItems.size());
    const auto item = listed ? tableItems[static_cast<std::size_t> (row)] : PlaylistItem();
    toldFile = item.audioFile;
    if (onItemSelected)
        onItemSelected (item);
}

// Deleting the last remaining item leaves no listed row, so an empty file is compared with the one
// last told and the listener receives an empty item.
void PlaylistComponent::followSelection()
{
    const auto row = playlistTable->getSelectedRow (0);
    const bool listed = row >= 0 && row < static_cast<int> (tableItems.size());
    if ((listed ? tableItems[static_cast<std::size_t> (row)].audioFile : juce::File()) != toldFile)
        selectionChanged();
}

// Passing false to hideEditor() keeps the typed text. A changed start then goes through the cell's
// labelTextChanged() to the player before the caller goes on to alter the list.
void PlaylistComponent::endEdits()
{
    if (playlistTable == nullptr)
        return;
    forEachDescendant (*playlistTable,
                       [] (juce::Component& cell)
                       {
                           if (auto* start = dynamic_cast<PlaylistListboxModel::TimecodeEdit*> (&cell))
                           {
                               if (start->isBeingEdited())
                                   start->hideEditor (false);
                           }
                           else if (auto* transform = dynamic_cast<PlaylistListboxModel::TransformEdit*> (&cell))
                           {
                               transform->dismissCallOut();
                           }
                       });
}

void PlaylistComponent::playRow (int row)
{
    if (row < 0 || row >= static_cast<int> (tableItems.size()))
        return;
    // A copy, so the item stays intact whatever happens to the list during the two calls. It has
    // to be made current before play() for this row to be the one that starts.
    const auto item = tableItems[static_cast<std::size_t> (row)];
    playlistPlayer.setCurrentItem (item);
    playlistPlayer.play();
}

int PlaylistComponent::rowOf (const PlaylistItem& item) const
{
    for (std::size_t i = 0; i < tableItems.size(); ++i)
        if (same_element (tableItems[i], item))
            return static_cast<int> (i);
    return -1;
}

void PlaylistComponent::revealFile (const juce::File& file)
{
    revealContainingFolder (reveal, file, alerts, *this);
}

// Taken by value, so a caller may pass an element of `tableItems` itself. An item that is not
// listed gives row -1, which deleteRow() ignores.
void PlaylistComponent::deleteItem (PlaylistItem item)
{
    deleteRow (rowOf (item));
}

void PlaylistComponent::deleteRow (int row)
{
    if (row < 0 || row >= static_cast<int> (tableItems.size()))
        return;
    // Committing a start time re-sorts the table later, not at once, so `row` still names the same
    // item. Erasing shifts the items behind it, and updateContent() then binds the cells to their
    // new places.
    endEdits();
    tableItems.erase (static_cast<std::size_t> (row));
    playlistTable->updateContent();
    playlistChanged();
}

void PlaylistComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void PlaylistComponent::resized()
{
    playlistTable->setBounds (getLocalBounds());
}

void PlaylistComponent::poll()
{
    // Rows whose automation was decoded meanwhile show it now.
    if (const unsigned shown = playlistPlayer.factsShown.load(); shown != factsShown)
    {
        factsShown = shown;
        // A repaint, not new cells: an edit in hand stays.
        playlistTable->repaint();
    }
    // The player counts in its own sorted copy: its item, not its index, names the row.
    int row = -1;
    if (const auto item = playlistPlayer.listedItem (playlistPlayer.currentIndex.load()))
        row = rowOf (*item);
    // With ten polls a second, an unchanged row must cost no repaint.
    if (row == model->currentIndex)
        return;
    // Going from row 2 to row 4 repaints both, one to go dark and one to light up. Repaints are
    // queued, so the cells paint after `currentIndex` has its new value.
    playlistTable->repaintRow (model->currentIndex);
    playlistTable->repaintRow (row);
    model->currentIndex = row;
}

void PlaylistComponent::parentHierarchyChanged()
{
    windowKeys.follow (*this);
}

// Returning false leaves the key to others, so Delete on a hidden, disabled or blocked page
// removes nothing. With no row selected the key is still taken, but row -1 deletes nothing.
bool PlaylistComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (!isDeleteKey (key) || !playlistTable->isShowing() || !isEnabled() ||
        isCurrentlyBlockedByAnotherModalComponent())
        return false;
    deleteRow (playlistTable->getSelectedRow (0));
    return true;
}
