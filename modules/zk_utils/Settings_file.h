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
// save, saveIfNeeded, reload and getFile through this class.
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

private:
    const juce::File file;
    Problem_handler on_problem;
    File_system_calls calls;
    bool may_overwrite = true;

    void report (const juce::String& message);
};
} // namespace zk
