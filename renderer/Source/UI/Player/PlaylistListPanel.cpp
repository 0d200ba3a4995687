/*
 * Lists the playlist files of one folder and loads them through a PresetManager, which holds the
 * current file. List and manager each keep the folder, so setFolder() changes both. At start the
 * last opened playlist is read ahead through the listener and then loaded, provided no other has
 * become current by then. From then on a timer and the list's own notifications put the selection
 * back on the current playlist when nothing is selected. Callbacks that arrive later hold a weak
 * reference, since the panel may be gone.
 */
#include "PlaylistListPanel.h"

#include "UI/Player/Containing_folder.h"

#include "zk_utils/AppProperties.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Settings_keys.h"

namespace
{
zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}
} // namespace

// Both sides are upper-cased, so the letter case of a file's extension does not matter.
// getFileExtension() includes the dot, so `extension` has to begin with one.
bool PlaylistListPanel::PlaylistFileFilter::isFileSuitable (const juce::File& file) const
{
    return file.getFileExtension().toUpperCase() == juce::String (extension).toUpperCase();
}

juce::File PlaylistListPanel::defaultFolder()
{
    return zk::AppProperties::settings_folder().getChildFile ("Playlists");
}

PlaylistListPanel::PlaylistListPanel (PresetManagerListener& listener,
                                      zk::Alert_notifier& alerts_,
                                      PresetManager::Revealer reveal_)
    : alerts (alerts_), reveal (std::move (reveal_))
{
    const auto fallback = defaultFolder();
    // The default folder is created even when a stored folder or the last playlist's folder is
    // used in the end.
    if (!fallback.isDirectory())
        fallback.createDirectory();
    const juce::String lastOpened = settings().getValue (zk::settings_keys::last_opened_playlist);
    // An empty File stands for "no last playlist" from here on; the checks below and in
    // readAheadLastOpenedPlaylist() compare against it.
    const juce::File playlist = lastOpened.isNotEmpty() ? juce::File (lastOpened) : juce::File();
    // The last opened playlist's folder wins; the list is made on its final folder so that
    // it selects that playlist as soon as its first scan ends.
    auto folder = juce::File (settings().getValue (zk::settings_keys::playlist_directory, fallback.getFullPathName()));
    // It is the parent folder that must exist, not the playlist: if the file was deleted but its
    // folder remains, the panel still opens on that folder.
    if (playlist != juce::File() && playlist.getParentDirectory().isDirectory())
        folder = playlist.getParentDirectory();

    // Made before the list, which keeps a reference to it, and released after the list in the
    // destructor.
    fileFilter = std::make_unique<PlaylistFileFilter>();

    presetManager = std::make_unique<PresetManager> (folder, extension, listener, &alerts, reveal);
    addAndMakeVisible (*presetManager);

    chooseFolderButton = std::make_unique<juce::TextButton> ("new button");
    chooseFolderButton->setButtonText (TRANS ("CHOOSE FOLDER"));
    chooseFolderButton->addListener (this);
    addAndMakeVisible (*chooseFolderButton);

    fileList = std::make_unique<FolderFileList> (*fileFilter);
    fileList->setDirectory (folder);
    fileList->setRowHeight (50);
    fileList->getViewport()->setSingleStepSizes (20, 50);
    fileList->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (*fileList);

    titleLabel = std::make_unique<juce::Label> ("new label", TRANS ("PLAYLISTS"));
    titleLabel->setFont (juce::Font (26.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    titleLabel->setJustificationType (juce::Justification::centredLeft);
    titleLabel->setEditable (false, false, false);
    addAndMakeVisible (*titleLabel);

    presetManager->promptCaption = TRANS ("PLAYLIST NAME");

    // The page that listens is still being built: it loads once the message loop turns.
    juce::WeakReference<PlaylistListPanel> self (this);
    // A message, not a one-off timer: one still pending when the loop ends is freed with it.
    juce::MessageManager::callAsync (
        [self, playlist]
        {
            if (self != nullptr)
                self->readAheadLastOpenedPlaylist (playlist);
        });

    fileList->addListener (this);
    fileList->setSelectedFile (playlist);

    startTimer (1000);
    setSize (300, 600);
}

// The timer and the list's notifications both use `presetManager`, so they are stopped before it
// is released. The list goes before the filter it refers to.
PlaylistListPanel::~PlaylistListPanel()
{
    stopTimer();
    fileList->removeListener (this);
    presetManager = nullptr;
    titleLabel = nullptr;
    fileList = nullptr;
    chooseFolderButton = nullptr;
    folderChooser = nullptr;
    fileFilter = nullptr;
}

// Lets the listener read the file first and loads it in the callback, so the load itself can use
// what was read. A path that does not exist is not turned away here; it takes the same route as a
// regular file.
void PlaylistListPanel::readAheadLastOpenedPlaylist (const juce::File& playlist)
{
    if (playlist == juce::File())
        return;
    // A FIFO or a device would block the start, or never end.
    if (playlist.exists() && !zk::is_regular_file (playlist))
    {
        juce::Logger::writeToLog ("The last opened playlist " + playlist.getFullPathName() +
                                  " is not a regular file; no playlist is loaded.");
        return;
    }
    juce::WeakReference<PlaylistListPanel> self (this);
    presetManager->listener.readAhead (playlist,
                                       [self, playlist]
                                       {
                                           // A playlist the user loaded meanwhile stays.
                                           if (self != nullptr &&
                                               self->presetManager->currentPresetFile == juce::File())
                                               self->loadLastOpenedPlaylist (playlist);
                                       });
}

// The folder may differ from the playlist's own, either because that folder no longer exists or
// because the user chose another one before the read ended. The manager is then asked by name
// alone: "show" for a file whose name without extension is "show".
void PlaylistListPanel::loadLastOpenedPlaylist (const juce::File& playlist)
{
    // The file itself, so that one with its extension in other letters loads as well.
    if (playlist.getParentDirectory() == presetManager->folder)
        presetManager->setSelectedPresetFile (playlist);
    else
        presetManager->setSelectedPreset (playlist.getFileNameWithoutExtension());
}

// At 300 by 600 the title takes 0 to 50, the list 50 to 400, the folder button 445 to 495 and the
// preset row 500 to 550. All but the list are inset by 50 on both sides, which leaves them 200
// wide.
void PlaylistListPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    titleLabel->setBounds (50, 0, w - 100, 50);
    fileList->setBounds (0, 50, w, h - 250);
    chooseFolderButton->setBounds (50, h - 155, w - 100, 50);
    presetManager->setBounds (50, h - 100, w - 100, 50);
}

// A cancelled chooser gives an empty file, which changes nothing. Manager and list must move
// together, because timerCallback() restores the selection when their folders agree.
void PlaylistListPanel::setFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return;
    presetManager->folder = folder;
    fileList->setDirectory (folder);
}

void PlaylistListPanel::selectCurrentPlaylist()
{
    fileList->setSelectedFile (presetManager->currentPresetFile);
}

// Runs once a second and leaves an existing selection alone. While the list shows a different
// folder from the manager's, the current playlist is not forced on it.
void PlaylistListPanel::timerCallback()
{
    if (fileList->getNumSelectedFiles() == 0 && fileList->getDirectory() == presetManager->folder)
        selectCurrentPlaylist();
}

// Clearing the selection brings the current playlist back at once, without waiting for the timer.
void PlaylistListPanel::selectionChanged()
{
    if (fileList->getNumSelectedFiles() == 0)
        selectCurrentPlaylist();
}

juce::PopupMenu PlaylistListPanel::fileMenu()
{
    juce::PopupMenu menu;
    menu.addItem (loadItem, TRANS ("Load Playlist [RETURN]"));
    menu.addItem (revealItem, TRANS ("Open Containing Folder"));
    return menu;
}

// Loading from the menu takes the same path as a double-click. A menu closed without a choice
// gives 0, which matches neither item.
void PlaylistListPanel::fileMenuChosen (int item, const juce::File& file)
{
    if (item == loadItem)
        fileDoubleClicked (file);
    else if (item == revealItem)
        revealContainingFolder (reveal, file, alerts, *this);
}

// Acts on the click that asks for a context menu; a plain click is left to the list. The menu
// answers later, so the file is captured by value and the choice applies to the file clicked, even
// if the selection has moved on.
void PlaylistListPanel::fileClicked (const juce::File& file, const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;
    juce::WeakReference<PlaylistListPanel> self (this);
    fileMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                              [self, file] (int item)
                              {
                                  if (self != nullptr)
                                      self->fileMenuChosen (item, file);
                              });
}

void PlaylistListPanel::fileDoubleClicked (const juce::File& file)
{
    // The listed file, whatever the letter case of its extension.
    presetManager->setSelectedPresetFile (file);
}

void PlaylistListPanel::buttonClicked (juce::Button* button)
{
    if (button != chooseFolderButton.get())
        return;
    // The chooser is a member because it has to outlive this function: the dialog runs
    // asynchronously and reports back later. Another click replaces it, starting again from the
    // manager's folder at that moment.
    folderChooser = std::make_unique<juce::FileChooser> (
        TRANS ("CHOOSE PLAYLIST FOLDER"), presetManager->folder, juce::String(), true, false, this);
    juce::WeakReference<PlaylistListPanel> self (this);
    // Only directories can be picked, and the result passes through setFolder(), which also
    // handles a cancelled dialog.
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [self] (const juce::FileChooser& chooser)
                                {
                                    if (self != nullptr)
                                        self->setFolder (chooser.getResult());
                                });
}
