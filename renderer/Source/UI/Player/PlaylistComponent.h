#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Player/Playlist.h"
#include "DSP/Player/PlaylistPlayer.h"
#include "UI/Player/PlaylistListboxModel.h"
#include "UI/Player/PlaylistTableListBox.h"
#include "UI/Scene/PresetManager.h"
#include "UI/Table_cell_tabbing.h"
#include "orvn_ui/Timer_while_showing.h"
#include "orvn_ui/Window_keys.h"
#include "zk_utils/Alert_notifier.h"

// The editor of the current playlist on the PLAYER page: a table of the items with their
// start, length, gain, transform and routing, which accepts dropped audio files, plays and
// deletes rows (also by Delete and Backspace) and lights the row of the item the player is
// on. It keeps its own copy of the playlist and hands it to the player after every change.
// Message thread only.
class PlaylistComponent : public juce::Component, private juce::KeyListener
{
public:
    // "Open Containing Folder" goes through `reveal`; a file browser that cannot be opened is
    // reported through `alerts`, as the playlist browser reports it.
    PlaylistComponent (PlaylistPlayer& player,
                       zk::Alert_notifier& alerts,
                       PresetManager::Revealer reveal = PresetManager::revealInFileBrowser);
    ~PlaylistComponent() override;

    // Replaces the table's playlist (a playlist file was read) and hands it to the player.
    void loadItems (const Playlist& items);
    // The same with items sorted by start and what the player needs of them, both made off
    // the message thread: a long playlist changes hands without being copied here.
    void loadItems (Playlist sorted, PlaylistPlayer::Prepared prepared);
    // Hands `tableItems` to the player, re-sorts the table (asynchronously) and selects row 0
    // when nothing is selected. The argument is not used.
    void playlistChanged (juce::Component* = nullptr);
    // Commits an in-place edit and closes a transform call-out: the cells point into
    // `tableItems`, so this comes before any change of its vector.
    void endEdits();
    // Tells `onItemSelected` the selected row's item (an empty item when none is selected):
    // at once after a selection, else only when that item's file is not the one last told
    // (a playlist loaded or re-sorted under a selection that stayed on its row).
    void selectionChanged();
    void followSelection();
    // Makes the row's item current and starts it.
    void playRow (int row);
    // Erases the first item equal to `item` (start, file, gain).
    void deleteItem (PlaylistItem item);
    void deleteRow (int row);
    // The row showing the first item equal to `item`; -1 when none does.
    int rowOf (const PlaylistItem& item) const;
    // Opens the folder holding the file ("Open Containing Folder").
    void revealFile (const juce::File& file);

    void paint (juce::Graphics&) override;
    void resized() override;
    // Lights the row of the player's item; every 100 ms while the table is on screen.
    void poll();
    void parentHierarchyChanged() override;

    PlaylistPlayer& playlistPlayer;
    Playlist tableItems;
    std::function<void (const PlaylistItem&)> onItemSelected;

    std::unique_ptr<PlaylistListboxModel> model;
    std::unique_ptr<PlaylistTableListBox> playlistTable;
    std::unique_ptr<Table_cell_tabbing> playlistTableTabbing;

private:
    // The keys are taken as they are pressed, from the window, unless a component in focus
    // takes them first: a text being typed, or the table, which deletes the row itself.
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    // After the player has the table's items: re-sorts the table (asynchronously) and selects
    // row 0 when nothing is selected.
    void showHandedOver();

    Window_keys windowKeys{*this};
    juce::File toldFile;
    unsigned factsShown = 0; // the player's count when the rows were last shown
    zk::Alert_notifier& alerts;
    PresetManager::Revealer reveal;
    // Last: it goes first, before what it reads.
    Timer_while_showing polling{*this, [this] { poll(); }, 100};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistComponent)
};
