/*
 * Opens an asynchronous file dialog for loading or saving and passes on the file that was picked.
 */
#include "Setup_file_chooser.h"

void Dialog_setup_file_chooser::choose (bool for_saving,
                                        const juce::String& title,
                                        const juce::File& start,
                                        const juce::String& pattern,
                                        std::function<void (const juce::File&)> chosen)
{
    // The member keeps the dialog alive after launchAsync returns; another call to choose replaces
    // it, which destroys the earlier dialog.
    dialog = std::make_unique<juce::FileChooser> (title, start, pattern, true, false, nullptr);
    int flags = juce::FileBrowserComponent::canSelectFiles;
    flags |= for_saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                        : juce::FileBrowserComponent::openMode;
    dialog->launchAsync (flags,
                         [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                         {
                             const auto file = chooser.getResult();
                             // JUCE reports a cancelled dialog as an empty File, which is filtered
                             // out here.
                             if (file != juce::File())
                                 chosen (file);
                         });
}
