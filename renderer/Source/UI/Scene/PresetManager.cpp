/*
 * Keeps one current preset file and brings the list box, the save prompt and the listener in line
 * with it. Picks and outside requests end in load(), which makes the file current first and puts
 * the old one back if the listener refuses it. The box is not updated on success: the one-second
 * timer compares the current file with the one last shown and selects its entry. Folder contents
 * arrive through the listing's callback, which rebuilds the box. Prompt events come back here as
 * ordinary label and button callbacks, told apart by component name.
 */
#include "PresetManager.h"

#include <iostream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "PresetNamePrompt.h"

extern char** environ;

PresetManager::PresetManager (const juce::File& folder_,
                              const juce::String& extension_,
                              PresetManagerListener& listener_,
                              zk::Alert_notifier* alerts_,
                              Revealer reveal_)
    : folder (folder_), extension (extension_), listener (listener_), promptCaption (TRANS ("PRESET NAME")),
      alerts (alerts_), reveal (std::move (reveal_))
{
    // The extension carries its full stop, because file names are built as name + extension with
    // nothing in between.
    jassert (extension.startsWith ("."));
    jassert (!folder.existsAsFile());
    if (!folder.isDirectory())
        folder.createDirectory();

    presetComboBox = std::make_unique<Preset_combo_box> ("new combo box");
    addAndMakeVisible (*presetComboBox);
    presetComboBox->setTooltip (TRANS ("Choose an item to load it"));
    presetComboBox->setEditableText (false);
    presetComboBox->setJustificationType (juce::Justification::centredLeft);
    presetComboBox->setTextWhenNothingSelected (TRANS ("LOAD PRESET"));
    presetComboBox->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    presetComboBox->addListener (this);
    // A menu pick is selected without a notification, so it comes here and not through
    // comboBoxChanged.
    presetComboBox->onPick = [this] { load (presetFileFor (presetComboBox->getText())); };

    saveButton = std::make_unique<juce::TextButton> ("new button");
    saveButton->setButtonText (TRANS ("SAVE"));
    manageButton = std::make_unique<juce::TextButton> ("new button");
    manageButton->setButtonText (TRANS ("MANAGE"));
    for (auto* button : {saveButton.get(), manageButton.get()})
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    // The filter holds its own copy of the extension, so it needs nothing from this object while
    // the folder is read. A file named just ".ORVNScene" has no preset name left and is skipped.
    listing = std::make_unique<zk::Folder_listing> (
        [extension = extension] (const juce::File& entry, bool isDirectory)
        {
            const auto name = entry.getFileName();
            return !isDirectory && name.endsWith (extension) && name.length() > extension.length();
        },
        [this] { showListing(); });
    listing->set_folder (folder);
    startTimer (1000);
    setSize (200, 105);
    saveButton->addShortcut (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0));

    // This calls the listener from inside the constructor, so an owner that creates the bar in its
    // own constructor is called before it holds the finished bar.
    if (extension != ".ORVNPlaylist")
    {
        const auto defaultFile = folder.getChildFile ("DEFAULT" + extension);
        if (!defaultFile.existsAsFile())
            listener.savePreset (defaultFile, "DEFAULT");
    }
}

PresetManager::~PresetManager()
{
    // The order matters: the prompt stops calling back first, then the timer, whose callback uses
    // the listing, and then the listing, whose callback fills the box and the name list, goes
    // while those still exist.
    closePrompt();
    stopTimer();
    listing = nullptr;
}

juce::File PresetManager::presetFileFor (const juce::String& name) const
{
    // The parent check covers names without a slash that still resolve elsewhere: ".." plus an
    // extension stays a plain name, but a path that getChildFile takes as absolute does not. An
    // empty File stands for "no preset" in the callers.
    const auto file = folder.getChildFile (name + extension);
    if (name.isEmpty() || name.containsAnyOf ("/\\") || file.getParentDirectory() != folder)
        return {};
    return file;
}

void PresetManager::setSelectedPreset (const juce::String& name)
{
    const auto file = presetFileFor (name);
    // The name may come from a settings file edited by hand: nothing outside the folder is loaded.
    if (file == juce::File() && name.isNotEmpty())
        std::clog << "Preset \"" << name << "\" is not a file name in " << folder.getFullPathName()
                  << "; no preset is selected." << std::endl;
    // An empty file is passed on too: it clears the current preset, and the box follows at the
    // next timer tick.
    select (file);
}

void PresetManager::setSelectedPresetFile (const juce::File& file)
{
    const auto fileName = file.getFileName();
    // The length test refuses a file whose whole name is the extension, which would leave an empty
    // preset name.
    const bool inFolder = file.getParentDirectory() == folder && fileName.endsWithIgnoreCase (extension) &&
                          fileName.length() > extension.length();
    if (!inFolder)
        std::clog << "\"" << file.getFullPathName() << "\" is no preset file in " << folder.getFullPathName()
                  << "; no preset is selected." << std::endl;
    select (inFolder ? file : juce::File());
}

void PresetManager::select (const juce::File& file)
{
    // The same name in another folder (a playlist folder chosen since) is another preset.
    if (file != juce::File() && file == currentPresetFile)
        return;
    load (file);
}

void PresetManager::load (const juce::File& file)
{
    // The new file is already current while the listener runs. A missing or empty file also
    // becomes current, but the listener is not asked to load it.
    const auto inUse = currentPresetFile;
    currentPresetFile = file;
    if (!currentPresetFile.existsAsFile() ||
        listener.selectedPresetChanged (currentPresetFile, currentPresetFile.getFileNameWithoutExtension()))
        return;
    // The listener refused the file. The box already has the failed entry selected, so it must be
    // set back here: the timer would see no difference between the current file and the last one
    // shown.
    currentPresetFile = inUse;
    presetComboBox->hidePopup();
    showSelection();
}

void PresetManager::timerCallback()
{
    // Passing the folder each second is how a change to the public folder member takes effect.
    listing->set_folder (folder);
    if (currentPresetFile != shownSelection)
        showSelection();
}

void PresetManager::showListing()
{
    // Listed in the order of the presets grid: by name, ignoring case.
    shownNames.clearQuick();
    // Held for the loop: the listing thread may replace the list meanwhile, and a temporary
    // pointer would let it go before the loop runs.
    const auto entries = listing->entries();
    for (const auto& entry : *entries)
        shownNames.add (entry.name.dropLastCharacters (extension.length()));
    // Sorted before the box is filled, because showSelection turns a position in this list into an
    // item id.
    shownNames.sort (true);

    // Clearing drops the selection as well, so the current preset is selected again once the new
    // items are in. Neither step notifies, or rebuilding the list would load a preset.
    presetComboBox->clear (juce::dontSendNotification);
    presetComboBox->addItemList (shownNames, 1);
    showSelection();
}

void PresetManager::showSelection()
{
    // Noted even when the file has no entry yet, so the timer does not retry each second;
    // showListing calls this again when the folder has been read.
    shownSelection = currentPresetFile;
    // By the names shown (the box's own look-up walks its menu from the start for each item).
    const int index =
        currentPresetFile != juce::File() ? shownNames.indexOf (currentPresetFile.getFileNameWithoutExtension()) : -1;
    // A ComboBox uses id 0 for "nothing selected", so a name that is not found (-1) gives 0 and
    // the first name gives 1.
    const int id = index + 1;
    if (id == presetComboBox->getSelectedId())
        return;
    // Only shows the current preset: whoever made it current has loaded it already.
    presetComboBox->setSelectedId (id, juce::dontSendNotification);
}

void PresetManager::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (comboBox != presetComboBox.get())
        return;
    // Handles changes of the box that do send a notification; the menu's picks reach load()
    // through onPick.
    load (presetFileFor (presetComboBox->getText()));
}

void PresetManager::labelTextChanged (juce::Label* label)
{
    if (label == nullptr || label->getName() != "presetName")
        return;
    // While the editor is open the label still holds the old text, so the editor's text is taken.
    if (auto* editor = label->getCurrentTextEditor())
        presetName = editor->getText();
    else
        presetName = label->getText();
}

void PresetManager::buttonClicked (juce::Button* button)
{
    // The bar's own buttons are compared by address; those of the prompt belong to a panel that
    // comes and goes, so they are known by name.
    if (button == saveButton.get())
        openPrompt();
    else if (button == manageButton.get())
        revealFolder();
    else if (button != nullptr && button->getName() == "savePreset")
        promptSaveClicked (*button);
    else if (button != nullptr && button->getName() == "cancel")
        closePrompt();
}

void PresetManager::revealFolder()
{
    // With no existing current file the folder itself is shown.
    const auto target = currentPresetFile.existsAsFile() ? currentPresetFile : folder;
    // Without a file browser the user still learns where to go.
    reveal (target,
            [safe = juce::Component::SafePointer<PresetManager> (this), place = folder.getFullPathName()]
            {
                if (safe == nullptr || safe->alerts == nullptr)
                    return;
                safe->alerts->show_warning (TRANS ("MANAGE"),
                                            TRANS ("No file browser could be opened. The presets are in the folder\n") +
                                                place);
            });
}

void PresetManager::openPrompt()
{
    // At most one prompt is open at a time, since promptCallout can follow only one box.
    closePrompt();
    auto prompt = std::make_unique<PresetNamePrompt>();
    // This reference stays usable after the move below: the call-out box takes ownership and keeps
    // the panel at the same address.
    auto& content = *prompt;
    content.nameLabel->addListener (this);
    content.saveButton->addListener (this);
    content.cancelButton->addListener (this);
    content.setLookAndFeel (&getLookAndFeel());
    content.captionLabel->setText (promptCaption, juce::dontSendNotification);

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (prompt), saveButton->getScreenBounds(), nullptr);
    promptCallout = &box;
    box.setLookAndFeel (&getLookAndFeel());

    // The synchronous notification reaches both listeners before the editor opens: presetName is
    // filled here and the prompt enables its save button if there is a name. Opening the editor
    // then cleans the text.
    content.nameLabel->setText (currentPresetFile.getFileNameWithoutExtension(), juce::sendNotificationSync);
    content.nameLabel->showEditor();
}

void PresetManager::promptSaveClicked (juce::Button& button)
{
    // The field's own text: a pre-filled name the editor has not cleaned yet is cleaned here.
    if (auto* prompt = dynamic_cast<PresetNamePrompt*> (button.getParentComponent()))
        presetName = prompt->currentName();
    // Characters such as "/" go before the file is built, so "a/b" is saved as "ab". A name made
    // up only of such characters ends empty and the click does nothing.
    presetName = PresetNameInputFilter::withoutForbiddenCharacters (presetName);
    if (presetName.isEmpty())
        return;

    currentPresetFile = presetFileFor (presetName);
    // The button's caption is the confirmation state: the first click on an existing name changes
    // it and returns, and the second finds it changed and saves. Typing in the field puts the old
    // caption back.
    if (currentPresetFile.existsAsFile() && button.getButtonText() != TRANS ("OVERWRITE ?"))
    {
        button.setButtonText (TRANS ("OVERWRITE ?"));
        button.getProperties().set ("subtext", TRANS ("click to confirm"));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffe93356));
        return;
    }
    listener.savePreset (currentPresetFile, currentPresetFile.getFileNameWithoutExtension());
    closePrompt();
}

void PresetManager::closePrompt()
{
    auto* box = promptCallout.getComponent();
    if (box == nullptr)
        return;
    // Forgotten before the dismissal, so a second call finds nothing to close.
    promptCallout = nullptr;
    // The box goes away later: its prompt must not call back into a bar that is gone by then.
    if (auto* prompt = dynamic_cast<PresetNamePrompt*> (box->getChildComponent (0)))
    {
        prompt->nameLabel->removeListener (this);
        prompt->saveButton->removeListener (this);
        prompt->cancelButton->removeListener (this);
        prompt->setLookAndFeel (nullptr);
    }
    // The look and feel was lent by this bar, and the box may outlive it until its dismissal is
    // carried out.
    box->setLookAndFeel (nullptr);
    box->dismiss();
}

void PresetManager::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Placed from the bottom edge up: at the height of 105 the list takes 0 to 50 and the buttons
    // 55 to 105. At a height of 50 the list starts at -55, above the visible area.
    presetComboBox->setBounds (0, h - 105, w, 50);
    saveButton->setBounds (w / 2 - 100, h - 50, 97, 50);
    manageButton->setBounds (w / 2 + 3, h - 50, 97, 50);
    if (h != 50)
        return;
    // A bar one button high: the two buttons side by side, the list out of sight above.
    const int gap = 5 + 5 * juce::jmax (0, (9 * w - 2700) / 150);
    // At width 350 the gap is 5 + 5 * 3 = 20, which puts the buttons at 0 to 165 and 185 to 350.
    // Up to width 300 the gap stays 5, and the jmin calls keep a very narrow bar from taking more
    // than it has.
    juce::Rectangle<int> area (0, 0, w, h);
    saveButton->setBounds (area.removeFromLeft (juce::jmin (w, w / 2 - gap / 2)));
    area.removeFromLeft (juce::jmin (gap, area.getWidth()));
    manageButton->setBounds (area);
}

void PresetManager::revealInFileBrowser (const juce::File& fileOrFolder, std::function<void()> failed)
{
    openFolderWith ("xdg-open", fileOrFolder, std::move (failed));
}

void PresetManager::openFolderWith (const std::string& program,
                                    const juce::File& fileOrFolder,
                                    std::function<void()> failed)
{
    // A file is not opened itself: its folder is shown.
    const auto target = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    const std::string argument = target.getFullPathName().toStdString();
    // The argument goes to the program as one word, so spaces and quotes in a path need no
    // escaping. The pointers refer to the two strings, which outlive the spawn call.
    char* argv[] = {const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr};
    pid_t child = 0;
    // A non-zero result means no child was started, so there is nothing to wait for and the
    // callback runs directly on the calling thread.
    if (posix_spawnp (&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    {
        std::clog << "Could not open " << argument << " in the file browser." << std::endl;
        if (failed)
            failed();
        return;
    }
    // Waiting could block for as long as the program runs, so it is done on a thread of its own;
    // it also collects the child's exit status, without which a zombie process would remain. The
    // thread owns copies of all it uses, because nobody joins it.
    std::thread (
        [child, argument, failed = std::move (failed)]
        {
            int status = 0;
            if (waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0)
                return;
            std::clog << "Could not open " << argument << " in the file browser." << std::endl;
            // Posted because this is not the message thread, and the callback may show a window.
            if (failed)
                juce::MessageManager::callAsync (failed);
        })
        .detach();
}
