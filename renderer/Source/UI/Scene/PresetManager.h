#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Preset_combo_box.h"
#include "zk_utils/Alert_notifier.h"
#include "zk_utils/Folder_listing.h"

// The owner of a preset bar: decides what a preset file holds.
class PresetManagerListener
{
public:
    // The user or the owner chose this preset and its file exists: load it. False when it could
    // not be loaded (the owner has told the user why): the preset in use stays current.
    virtual bool selectedPresetChanged (const juce::File& file, const juce::String& name) = 0;
    // Write the current state to this file, which may exist and is then replaced.
    virtual void savePreset (const juce::File& file, const juce::String& name) = 0;
    // A preset about to be loaded at start: the owner may read it off the message thread first;
    // `ready` (message thread) then loads it. At once by default.
    virtual void readAhead (const juce::File& /*file*/, std::function<void()> ready) { ready(); }
    virtual ~PresetManagerListener() = default;
};

// A preset bar: lists the preset files of one folder (off the message thread, and again only when
// the folder changed), loads the one picked (not the shown one, which is in use; one that fails
// to load leaves the one in use shown, and is tried again when picked again), saves under a
// name typed into a call-out prompt (asking once more before it overwrites), and opens the
// folder for renaming and deleting. It never reads or writes a preset's content.
class PresetManager : public juce::Component,
                      private juce::Timer,
                      public juce::Label::Listener,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    // Shows a file or folder in the system's file browser; calls `failed` on the message
    // thread when no browser could be opened.
    using Revealer = std::function<void (const juce::File&, std::function<void()> failed)>;

    // Asks the listener to write DEFAULT at once when its file is missing (not for playlists).
    // A file browser that cannot be opened is reported through `alerts`, when given.
    PresetManager (const juce::File& folder,
                   const juce::String& extension,
                   PresetManagerListener& listener,
                   zk::Alert_notifier* alerts = nullptr,
                   Revealer reveal = revealInFileBrowser);
    ~PresetManager() override;

    // Makes the named preset current and loads it. Only a file directly in the folder is
    // taken: any other name selects nothing.
    void setSelectedPreset (const juce::String& name);
    // The same for a file directly in the folder whose extension is the bar's in any letter
    // case, loaded under its own name; any other file selects nothing.
    void setSelectedPresetFile (const juce::File& file);

    void paint (juce::Graphics&) override {}
    void resized() override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;
    // Follows `folder` and shows the current preset as selected (every second).
    void timerCallback() override;
    // Lists the folder again now, changed or not; the list shows it when the listing ends.
    void rescan()
    {
        listing->set_folder (folder);
        listing->rescan();
    }
    const zk::Folder_listing& getListing() const { return *listing; }

    // xdg-open on the folder (of a file), run without a shell; it failed when it cannot be
    // started or ends with an error.
    static void revealInFileBrowser (const juce::File& fileOrFolder, std::function<void()> failed);
    // The same with another program, found on the PATH unless given with its path.
    static void
    openFolderWith (const std::string& program, const juce::File& fileOrFolder, std::function<void()> failed);

    juce::File folder;
    const juce::String extension;
    PresetManagerListener& listener;
    juce::File currentPresetFile;
    juce::String presetName;
    juce::Component::SafePointer<juce::CallOutBox> promptCallout;
    juce::String promptCaption;
    std::unique_ptr<Preset_combo_box> presetComboBox;
    std::unique_ptr<juce::TextButton> saveButton;
    std::unique_ptr<juce::TextButton> manageButton;

private:
    // The folder's file for name, or none when the name would lead elsewhere.
    juce::File presetFileFor (const juce::String& name) const;
    // Makes the file current and loads it when it exists; the current file again does nothing.
    void select (const juce::File& file);
    // Makes the file current and loads it when it exists. A load that fails leaves the preset
    // in use current and shown, with the list's menu closed so that the alert is in view.
    void load (const juce::File& file);
    void openPrompt();
    void promptSaveClicked (juce::Button& button);
    void closePrompt();
    void revealFolder();
    void showListing();
    // Selects the current preset's entry, or nothing; loads nothing.
    void showSelection();

    zk::Alert_notifier* alerts;
    Revealer reveal;
    juce::File shownSelection;
    juce::StringArray shownNames; // the box's items in order, its ids counted from 1
    std::unique_ptr<zk::Folder_listing> listing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
