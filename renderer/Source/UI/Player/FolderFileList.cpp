/*
 * Feeds JUCE's file list from a folder listing made in the background instead of from the contents
 * list its base class expects. When a listing is ready, showListing swaps in the new entries and
 * their folder together and then restores the selection by file. Row lookups read that shown
 * snapshot and not the listing itself, so row numbers keep their meaning until the next swap.
 */
#include "FolderFileList.h"

// One row on screen, which the list box reuses for other files as it scrolls. It keeps the values
// it last drew, so an update that changes none of them costs no repaint.
class FolderFileList::Row : public juce::Component
{
public:
    explicit Row (FolderFileList& owner_) : owner (owner_) {}

    void update (const juce::File& newFile, const zk::Folder_listing::Entry* entry, int newIndex, bool nowSelected)
    {
        juce::String newSize, newTime;
        if (entry != nullptr)
        {
            newSize = juce::File::descriptionOfSizeInBytes (entry->size);
            newTime = entry->modified.formatted ("%d %b '%y %H:%M");
        }
        if (newFile == file && newSize == size && newTime == time && newIndex == index && nowSelected == selected)
            return;
        file = newFile;
        size = newSize;
        time = newTime;
        index = newIndex;
        selected = nowSelected;
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawFileBrowserRow (
            g, getWidth(), getHeight(), file, file.getFileName(), nullptr, size, time, false, selected, index, owner);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        // The row receives the mouse itself, so it has to do the selecting for the list box.
        // Selecting comes first, so that click listeners find the selection up to date.
        owner.selectRowsBasedOnModifierKeys (index, event.mods, true);
        owner.sendMouseClickMessage (file, event);
    }

    void mouseDoubleClick (const juce::MouseEvent&) override { owner.sendDoubleClickMessage (file); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

    FolderFileList& owner;
    juce::File file;
    juce::String size, time;
    int index = 0;
    bool selected = false;
};

// The unused list sits in the first base class and thus exists before the file list that refers to
// it. `listing` is the last member: what its callbacks use is built before it and destroyed after
// it.
FolderFileList::FolderFileList (const juce::FileFilter& filter_)
    : juce::FileListComponent (unusedList), filter (filter_),
      listing ([this] (const juce::File& entry, bool isDirectory)
               { return !isDirectory && !entry.getFileName().startsWithChar ('.') && filter.isFileSuitable (entry); },
               [this] { showListing(); })
{
}

FolderFileList::~FolderFileList() = default;

void FolderFileList::setDirectory (const juce::File& folder)
{
    listing.set_folder (folder);
}

juce::File FolderFileList::getFile (int index) const
{
    // Covers the -1 that getSelectedRow gives when nothing is selected, so getSelectedFile then
    // returns an empty file.
    if (index < 0 || index >= getNumFiles())
        return {};
    return shownFolder.getChildFile ((*shown)[static_cast<std::size_t> (index)].name);
}

bool FolderFileList::isStillLoading() const
{
    // Compares the pointers, not the entries: this also catches a listing that is finished but not
    // yet taken over by showListing.
    return listing.is_listing() || shown != listing.entries();
}

int FolderFileList::indexOf (const juce::File& file) const
{
    // A file of the same name in another folder must not match, as the entries hold names only.
    if (file.getParentDirectory() != shownFolder)
        return -1;
    const auto name = file.getFileName();
    for (std::size_t i = 0; i < shown->size(); ++i)
        if ((*shown)[i].name == name)
            return static_cast<int> (i);
    return -1;
}

juce::File FolderFileList::getSelectedFile (int index) const
{
    return getFile (getSelectedRow (index));
}

void FolderFileList::setSelectedFile (const juce::File& file)
{
    if (const int row = indexOf (file); row >= 0)
    {
        // Ends an earlier wait, so that a later listing cannot pull the selection away. `file` may
        // be waitingFile itself, when showListing calls, and must not be used after this line.
        waitingFile = juce::File();
        selectRow (row);
        return;
    }
    // Selected as soon as a listing holds it.
    deselectAllRows();
    waitingFile = file;
}

juce::Component* FolderFileList::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* item = dynamic_cast<Row*> (existing);
    if (item == nullptr)
    {
        // The list box hands over ownership of the old component, so one that cannot be reused is
        // deleted here; null is harmless.
        delete existing;
        item = new Row (*this);
    }
    // A row outside the snapshot gets no entry and is drawn with an empty name, size and time.
    const auto* entry = row >= 0 && row < getNumFiles() ? &(*shown)[static_cast<std::size_t> (row)] : nullptr;
    item->update (entry != nullptr ? shownFolder.getChildFile (entry->name) : juce::File(), entry, row, isSelected);
    return item;
}

void FolderFileList::showListing()
{
    // Must be read before the swap, as it turns a row number into a file through the old entries.
    // With a, b, c shown and b selected in row 1, a new listing of b, c would make row 1 mean c.
    const auto selected = getNumSelectedRows() > 0 ? getSelectedFile() : juce::File();
    const auto folder = listing.get_folder();
    const bool otherFolder = folder != shownFolder;
    shown = listing.entries();
    shownFolder = folder;
    updateContent();
    if (otherFolder)
    {
        // Neither the old selection nor a file still waited for carries over to another folder.
        waitingFile = juce::File();
        deselectAllRows();
        return;
    }
    if (waitingFile != juce::File())
    {
        // Selects the file if it has arrived, or goes on waiting for it.
        setSelectedFile (waitingFile);
        return;
    }
    // The selection stays on its file, not on its row.
    if (selected == juce::File())
        return;
    // In the example above b is now in row 0, so that row is selected; had b been deleted, indexOf
    // would give -1 and the selection would be cleared.
    if (const int row = indexOf (selected); row < 0)
        deselectAllRows();
    else if (row != getSelectedRow())
        selectRow (row);
}
