#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "zk_utils/Folder_listing.h"

namespace folder_file_list_detail
{
// The file list's base wants a contents list of its own; this one stays empty, as the rows come
// from the folder listing.
struct Unused_contents
{
    juce::TimeSliceThread unusedThread{"Unused folder scanner"};
    juce::DirectoryContentsList unusedList{nullptr, unusedThread};
};
} // namespace folder_file_list_detail

// A file list of the files of one folder that a filter accepts (never hidden files or folders),
// listed off the message thread and again only when the folder changed. The rows shown stay until
// the next listing replaces them, and a selected file stays selected wherever it moves.
class FolderFileList : private folder_file_list_detail::Unused_contents, public juce::FileListComponent
{
public:
    // The filter is asked on the listing thread and must outlive the list.
    explicit FolderFileList (const juce::FileFilter& filter);
    ~FolderFileList() override;

    // Lists this folder from now on; the rows of another folder go at once.
    void setDirectory (const juce::File& folder);
    // The folder listed (its rows may still be coming).
    juce::File getDirectory() const { return listing.get_folder(); }

    // The rows shown.
    int getNumFiles() const { return static_cast<int> (shown->size()); }
    juce::File getFile (int index) const;
    // True until the rows shown are the folder's latest listing.
    bool isStillLoading() const;

    // Lists the folder again now, changed or not.
    void rescan() { listing.rescan(); }
    const zk::Folder_listing& getListing() const { return listing; }

    juce::File getSelectedFile (int index = 0) const override;
    void setSelectedFile (const juce::File& file) override;

private:
    class Row;

    int getNumRows() override { return getNumFiles(); }
    juce::String getNameForRow (int row) override { return getFile (row).getFileName(); }
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    void returnKeyPressed (int row) override { sendDoubleClickMessage (getFile (row)); }

    int indexOf (const juce::File& file) const;
    void showListing();

    const juce::FileFilter& filter;
    std::shared_ptr<const zk::Folder_listing::Entries> shown = std::make_shared<const zk::Folder_listing::Entries>();
    juce::File shownFolder, waitingFile;
    zk::Folder_listing listing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderFileList)
};
