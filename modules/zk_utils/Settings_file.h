#pragma once

#include <functional>

#include <juce_data_structures/juce_data_structures.h>

#include "Atomic_file.h"

namespace zk
{
// The user settings file. Reads only whole, valid files: one that cannot be read is moved
// aside ("<name>.corrupt-<time>") so the next save cannot overwrite it, and the settings
// start from defaults. Saves go through write_file_atomically, so a full disk keeps the old
// file. Problems go to the problem handler; a failed save returns false.
//
// The framework's own load and save are bypassed (the base class sees no file): call
// save, saveIfNeeded, reload and getFile through this class. The options' storage format
// chooses between compressed binary (any other than XML) and XML; their delay before
// saving is kept: a positive delay saves that long after the last change, 0 at every
// change, a negative one only when asked.
class Settings_file : public juce::PropertiesFile
{
public:
    using Problem_handler = std::function<void (const juce::String& message)>;

    Settings_file (const juce::File& file,
                   const Options& options,
                   Problem_handler on_problem,
                   const File_system_calls& calls = posix_file_system());
    ~Settings_file() override;

    bool save();
    bool saveIfNeeded();
    bool reload();
    const juce::File& getFile() const noexcept { return file; }

protected:
    void propertyChanged() override;

private:
    struct Delayed_save : juce::Timer
    {
        explicit Delayed_save (Settings_file& owner) : owner (owner) {}
        void timerCallback() override;
        Settings_file& owner;
    };

    const juce::File file;
    const bool as_xml;
    const int milliseconds_before_saving;
    Delayed_save delayed_save{*this};
    Problem_handler on_problem;
    File_system_calls calls;
    bool may_overwrite = true;

    void report (const juce::String& message);
};
} // namespace zk
