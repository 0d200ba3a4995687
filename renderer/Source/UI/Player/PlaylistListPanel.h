#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "UI/Player/FolderFileList.h"
#include "UI/Scene/PresetManager.h"
#include "zk_utils/Alert_notifier.h"

// The playlist browser: the playlist files of one folder, listed on a thread of its own when the
// folder changed, a button to choose the folder, and a preset bar that loads and saves playlists by
// name through its listener (the PLAYER page). The browser never reads a playlist itself.
class PlaylistListPanel : public juce::Component,
                          public juce::Timer,
                          public juce::FileBrowserListener,
                          public juce::Button::Listener
{
public:
    static constexpr const char* extension = ".ORVNPlaylist";

    // Files whose extension is ".ORVNPlaylist" in any letter case; never folders.
    class PlaylistFileFilter : public juce::FileFilter
    {
    public:
        PlaylistFileFilter() : juce::FileFilter ("Playlists") {}
        bool isFileSuitable (const juce::File& file) const override;
        bool isDirectorySuitable (const juce::File&) const override { return false; }
    };

    // Lists the folder of the last opened playlist (else the stored playlist folder, else
    // "Playlists" beside the settings file) and, once the message loop runs, loads that playlist.
    PlaylistListPanel (PresetManagerListener& listener,
                       zk::Alert_notifier& alerts,
                       PresetManager::Revealer reveal = PresetManager::revealInFileBrowser);
    ~PlaylistListPanel() override;

    // "Playlists" beside the settings file.
    static juce::File defaultFolder();

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    void selectionChanged() override;
    void fileClicked (const juce::File& file, const juce::MouseEvent& event) override;
    void fileDoubleClicked (const juce::File& file) override;
    void browserRootChanged (const juce::File&) override {}

    // The chosen folder, as a folder choice makes it: an existing directory becomes the listed
    // folder and the preset bar's; anything else changes nothing. Not stored.
    void setFolder (const juce::File& folder);
    juce::File getFolder() const { return fileList->getDirectory(); }

    // What the file menu offers; its items' ids are the enum's values.
    enum MenuItem
    {
        loadItem = 1,
        revealItem = 2,
    };
    static juce::PopupMenu fileMenu();
    void fileMenuChosen (int item, const juce::File& file);

    PresetManager& getPresetManager() { return *presetManager; }
    juce::FileListComponent& getFileList() { return *fileList; }
    FolderFileList& getDirectoryList() { return *fileList; }
    juce::TextButton& getChooseFolderButton() { return *chooseFolderButton; }
    juce::Label& getTitleLabel() { return *titleLabel; }

private:
    void selectCurrentPlaylist();
    // Lets the listener read the playlist off the message thread, then loads it.
    void readAheadLastOpenedPlaylist (const juce::File& playlist);
    void loadLastOpenedPlaylist (const juce::File& playlist);

    zk::Alert_notifier& alerts;
    PresetManager::Revealer reveal;

    std::unique_ptr<PlaylistFileFilter> fileFilter;
    std::unique_ptr<juce::FileChooser> folderChooser;
    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<juce::TextButton> chooseFolderButton;
    std::unique_ptr<FolderFileList> fileList;
    std::unique_ptr<juce::Label> titleLabel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlaylistListPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistListPanel)
};
