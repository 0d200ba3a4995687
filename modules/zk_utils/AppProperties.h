#pragma once

#include <functional>
#include <memory>
#include <string>

#include <juce_data_structures/juce_data_structures.h>

#include "Settings_file.h"

namespace zk
{
// The program's one settings store: ORVN.settings (compressed binary properties) in
// ${XDG_CONFIG_HOME:-~/.config}/ORVN[/subfolder], with the same relative file under
// ${XDG_CONFIG_DIRS:-/etc/xdg} as a read-only fallback for keys the user file lacks.
// Changes reach the disk only through explicit saves and at shutdown.
class AppProperties : public juce::DeletedAtShutdown, public juce::ApplicationProperties
{
public:
    AppProperties();
    ~AppProperties() override;

    // Set before the first getInstance(); later changes do not move an existing store.
    static std::string subfolder;
    // Where the per-user and the all-users folders live; empty means the XDG defaults.
    static juce::File user_root;
    static juce::File system_root;
    // The system calls saves go through; null means the real ones (tests stage a full disk).
    static const File_system_calls* file_system;

    // The folder of the user settings file; presets and other files kept beside the
    // settings live here too.
    static juce::File settings_folder();

    // The user settings, opened on first use, with the all-users file as fallback.
    Settings_file* getUserSettings();

    // Told, once per kind, when the user file cannot be read (it is moved aside) or
    // saved (the old file stays); a problem found before a listener is set waits for it.
    void set_problem_listener (std::function<void (const juce::String& message)> listener);

    // After a settings preset was copied over the file for the next run: what this run
    // still changes is not written at its end.
    void stop_saving();

    JUCE_DECLARE_SINGLETON (AppProperties, false)

private:
    juce::CriticalSection fallback_lock;
    std::unique_ptr<juce::PropertiesFile> system_settings;
    std::unique_ptr<Settings_file> user_settings;

    juce::CriticalSection problem_lock;
    std::function<void (const juce::String&)> problem_listener;
    juce::StringArray pending_problems;
    bool told_unreadable = false, told_unsaved = false;

    void report_problem (const juce::String& message);
    bool saving_stopped = false;

    JUCE_DECLARE_NON_COPYABLE (AppProperties)
};
} // namespace zk
