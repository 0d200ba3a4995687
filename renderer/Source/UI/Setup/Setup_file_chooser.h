#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the user for a speaker setup file; tests hand in the file themselves.
class Setup_file_chooser
{
public:
    virtual ~Setup_file_chooser() = default;

    // Calls chosen with the file the user picked, later, on the message thread; not at
    // all when the user cancels. Saving warns before an existing file is overwritten.
    virtual void choose (bool for_saving,
                         const juce::String& title,
                         const juce::File& start,
                         const juce::String& pattern,
                         std::function<void (const juce::File&)> chosen) = 0;
};

// The desktop's file dialog, or JUCE's own where the desktop has none.
class Dialog_setup_file_chooser : public Setup_file_chooser
{
public:
    void choose (bool for_saving,
                 const juce::String& title,
                 const juce::File& start,
                 const juce::String& pattern,
                 std::function<void (const juce::File&)> chosen) override;

private:
    std::unique_ptr<juce::FileChooser> dialog;
};
