/*
 * Gives the playlist table its rows and its cells, where each cell component holds a pointer
 * straight into one playlist item, so an edit lands in the item without a copy back. The table
 * hands old cells back for reuse and they are pointed at the item now in their row. For that
 * reason the table must refresh its content after items move, and open edits must end before they
 * do. Mouse, keyboard, menu and button events are turned into calls on the owner, which does the
 * playing, deleting and revealing.
 */
#include "UI/Player/PlaylistListboxModel.h"

#include "UI/Player/PlaylistComponent.h"

namespace
{
// Ids start at 1 because a JUCE popup menu reports 0 when it is dismissed without a choice;
// menuChosen matches neither id then and does nothing.
enum Menu_item
{
    play_item = 1,
    reveal_item
};
} // namespace

PlaylistListboxModel::PlaylistListboxModel (Playlist& items, PlaylistComponent& owner_)
    : tableItems (items), owner (owner_)
{
}

const char* PlaylistListboxModel::tooltipOf (int column)
{
    // The automation column has no case here, so it gets nullptr and refreshComponentForCell
    // leaves that cell's tooltip alone.
    switch (column)
    {
    case playColumn:
        return "indicates the playback status";
    case fileColumn:
        return "the audio file beeing played back";
    case startColumn:
        return "when the audio file should be started";
    case durationColumn:
        return "length of the track";
    case gainColumn:
        return "gain adjustment";
    case transformColumn:
        return "scene transform to use";
    case directOutColumn:
        return "if checked, output audio directly instead of processing it first";
    case deleteColumn:
        return "delete this entry";
    default:
        return nullptr;
    }
}

int PlaylistListboxModel::getNumRows()
{
    return static_cast<int> (tableItems.size());
}

void PlaylistListboxModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    // Painted in layers: an opaque stripe, a half-transparent tint when selected, then an opaque
    // fill for the current row. A row that is both selected and current therefore shows only the
    // current colour.
    g.fillAll (juce::Colour (row % 2 == 0 ? 0xff252525 : 0xff303030));
    if (selected)
        g.fillAll (juce::Colour (0x80caae15));
    if (row == currentIndex)
        g.fillAll (juce::Colour (0xffcaae15));
}

// The table owns what is returned. A cell passed in must be either handed back or deleted here, or
// it would leak.
juce::Component* PlaylistListboxModel::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    // The table may ask for rows below the last item to fill its height, and a row that had a cell
    // may be gone after a delete. Deleting a null cell does nothing.
    if (row < 0 || row >= static_cast<int> (tableItems.size()))
    {
        delete existing;
        return nullptr;
    }
    auto& item = tableItems[static_cast<std::size_t> (row)];
    if (existing != nullptr)
    {
        // Giving the focus away ends an open in-place edit, before the cell moves to another item.
        if (existing->hasKeyboardFocus (true))
            existing->giveAwayKeyboardFocus();
        switch (column)
        {
        // One cast serves both columns, since PlayButton derives from DeleteButton and inherits
        // its item pointer.
        case playColumn:
        case deleteColumn:
            if (auto* button = dynamic_cast<DeleteButton*> (existing))
                button->item = &item;
            break;
        case fileColumn:
            if (auto* file = dynamic_cast<FileEdit*> (existing))
                file->rebind (&item.audioFile);
            break;
        case automationColumn:
            if (auto* mark = dynamic_cast<AutomatedCheckmark*> (existing))
                mark->rebind (&item);
            break;
        case startColumn:
            if (auto* start = dynamic_cast<TimecodeEdit*> (existing))
                start->rebind (&item.start);
            break;
        case durationColumn:
            if (auto* duration = dynamic_cast<DurationEdit*> (existing))
                duration->rebind (&item);
            break;
        case gainColumn:
            if (auto* gain = dynamic_cast<DecibelEdit*> (existing))
                gain->rebind (&item.gain);
            break;
        case transformColumn:
            if (auto* transform = dynamic_cast<TransformEdit*> (existing))
            {
                // An open call-out edits the item the button was bound to before.
                if (transform->transform != &item.transform)
                    transform->dismissCallOut();
                transform->transform = &item.transform;
            }
            break;
        case directOutColumn:
            if (auto* toggle = dynamic_cast<BoolEdit*> (existing))
            {
                // The pointer is moved first and the tick then follows the new item without
                // notification, because showing another row's flag is not a click by the user.
                toggle->directOut = &item.directOut;
                toggle->setToggleState (item.directOut, juce::dontSendNotification);
            }
            break;
        default:
            break;
        }
    }
    else
    {
        // A new cell is bound to its item before the table sees it, just as a reused one is. The
        // play button and the direct-out toggle also take the model, as they look different on the
        // current row.
        switch (column)
        {
        case playColumn:
        {
            auto* button = new PlayButton (*this);
            button->item = &item;
            existing = button;
            break;
        }
        case deleteColumn:
        {
            auto* button = new DeleteButton();
            button->item = &item;
            existing = button;
            break;
        }
        case fileColumn:
        {
            auto* file = new FileEdit();
            file->rebind (&item.audioFile);
            existing = file;
            break;
        }
        case automationColumn:
        {
            auto* mark = new AutomatedCheckmark();
            mark->rebind (&item);
            existing = mark;
            break;
        }
        case startColumn:
            existing = new TimecodeEdit (&item.start);
            break;
        case durationColumn:
        {
            auto* duration = new DurationEdit();
            duration->rebind (&item);
            existing = duration;
            break;
        }
        case gainColumn:
        {
            auto* gain = new DecibelEdit();
            gain->rebind (&item.gain);
            existing = gain;
            break;
        }
        case transformColumn:
        {
            auto* transform = new TransformEdit();
            transform->transform = &item.transform;
            existing = transform;
            break;
        }
        case directOutColumn:
        {
            auto* toggle = new BoolEdit (*this);
            toggle->directOut = &item.directOut;
            toggle->setToggleState (item.directOut, juce::dontSendNotification);
            existing = toggle;
            break;
        }
        default:
            return nullptr;
        }
        // The transform and direct-out cells are buttons too, so they also report here;
        // buttonClicked passes over them because neither of its casts matches.
        if (auto* button = dynamic_cast<juce::Button*> (existing))
            button->addListener (this);
        // Arrow keys, Return and Delete stay with the table.
        existing->setWantsKeyboardFocus (false);
    }
    if (const auto* tip = tooltipOf (column))
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (existing))
            client->setTooltip (TRANS (tip));
    return existing;
}

void PlaylistListboxModel::cellClicked (int row, int, const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu() || row < 0 || row >= static_cast<int> (tableItems.size()))
        return;
    // The menu answers later, when the row may hold another item, so the clicked file is copied
    // now. The safe pointer turns null if the owner is deleted while the menu is open.
    const auto file = tableItems[static_cast<std::size_t> (row)].audioFile;
    juce::Component::SafePointer<PlaylistComponent> safeOwner (&owner);
    rowMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                             [safeOwner, row, file] (int result)
                             {
                                 if (auto* component = safeOwner.getComponent())
                                     component->model->menuChosen (result, row, file);
                             });
}

juce::PopupMenu PlaylistListboxModel::rowMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (play_item, TRANS ("Play File [RETURN]"));
    menu.addItem (reveal_item, TRANS ("Open Containing Folder"));
    return menu;
}

// The row is checked again because the playlist may have shrunk while the menu was open. Revealing
// needs no such check, as it works on the copied file.
void PlaylistListboxModel::menuChosen (int result, int row, const juce::File& file)
{
    if (result == reveal_item)
    {
        owner.revealFile (file);
    }
    else if (result == play_item && row >= 0 && row < static_cast<int> (tableItems.size()))
    {
        owner.playRow (row);
    }
}

void PlaylistListboxModel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    if (row >= 0 && row < static_cast<int> (tableItems.size()))
        owner.playRow (row);
}

// Both arguments are ignored: the order is by start, whichever header was clicked. Edits end
// before the sort because cells point at items that are about to move.
void PlaylistListboxModel::sortOrderChanged (int, bool)
{
    // Items that are in order stay where they are, and so may an open edit.
    if (!tableItems.isSortedByStart())
    {
        owner.endEdits();
        tableItems.sortByStart();
    }
    // Refreshed even when nothing was sorted, since a file drop calls this right after adding an
    // item, which may already be in order. Selection is followed last, once the rows are up to
    // date.
    owner.playlistTable->updateContent();
    owner.playlistTable->repaint();
    owner.followSelection();
}

void PlaylistListboxModel::selectedRowsChanged (int)
{
    owner.selectionChanged();
}

void PlaylistListboxModel::returnKeyPressed (int row)
{
    if (row >= 0 && row < static_cast<int> (tableItems.size()))
        owner.playRow (row);
}

void PlaylistListboxModel::deleteKeyPressed (int row)
{
    // The table in focus takes Delete and Backspace before the window's listener sees them.
    owner.deleteRow (row);
}

void PlaylistListboxModel::buttonClicked (juce::Button* button)
{
    // A play button is also a delete button: it is asked first.
    if (auto* play = dynamic_cast<PlayButton*> (button))
    {
        if (play->item == nullptr)
            return;
        if (auto* component = button->findParentComponentOfClass<PlaylistComponent>())
        {
            // The button knows its item but not its row, so the row is looked up at the click; a
            // negative result means there is nothing to play.
            const auto row = component->rowOf (*play->item);
            if (row >= 0)
                component->playRow (row);
        }
        // Returns even if nothing was played, as the button would otherwise pass the DeleteButton
        // cast below and delete its item.
        return;
    }
    if (auto* bin = dynamic_cast<DeleteButton*> (button))
    {
        if (bin->item == nullptr)
            return;
        if (auto* component = button->findParentComponentOfClass<PlaylistComponent>())
        {
            // A copy: the button's item goes with the erase.
            const auto item = *bin->item;
            component->deleteItem (item);
        }
    }
}
