/*
 * Finds the settings folders, opens the user file and its all-users fallback on first use, and
 * passes their problems to one listener. The constructor and getUserSettings() build their options
 * with the same helpers, so both point at the same user file. Problems go through
 * report_problem(), which calls the listener or queues the message until set_problem_listener()
 * supplies one. The static roots, subfolder and system calls are read without a lock, so they must
 * be set before other threads use the store.
 */
#include "AppProperties.h"

namespace zk
{
std::string AppProperties::subfolder;
juce::File AppProperties::user_root;
juce::File AppProperties::system_root;
const File_system_calls* AppProperties::file_system = nullptr;

JUCE_IMPLEMENT_SINGLETON (AppProperties)

namespace
{
    const char* const application_name = "ORVN";

    juce::File absolute_from_environment (const char* variable, const juce::File& fallback)
    {
        // XDG_CONFIG_DIRS is a list; its first entry has the highest priority.
        const auto value =
            juce::SystemStats::getEnvironmentVariable (variable, {}).upToFirstOccurrenceOf (":", false, false);
        // An unset variable, a relative path or an empty first entry gives the fallback: "/a:/b"
        // yields /a, but ":/b" yields the fallback.
        return juce::File::isAbsolutePath (value) ? juce::File (value) : fallback;
    }

    juce::File default_user_root()
    {
        return absolute_from_environment (
            "XDG_CONFIG_HOME", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config"));
    }

    juce::File default_system_root()
    {
        return absolute_from_environment ("XDG_CONFIG_DIRS", juce::File ("/etc/xdg"));
    }

    juce::File settings_folder_under (const juce::File& root)
    {
        auto folder = root.getChildFile (application_name);
        if (!AppProperties::subfolder.empty())
            folder = folder.getChildFile (juce::String (AppProperties::subfolder));
        return folder;
    }

    juce::PropertiesFile::Options storage_options (const juce::File& folder)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = application_name;
        options.filenameSuffix = "settings";
        // An absolute folder name places the file exactly there on Linux.
        options.folderName = folder.getFullPathName();
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        // A negative delay turns off JUCE's timed save after a change.
        options.millisecondsBeforeSaving = -1;
        options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
        return options;
    }
} // namespace

AppProperties::AppProperties()
{
    setStorageParameters (storage_options (settings_folder()));
}

AppProperties::~AppProperties()
{
    // The user file refers to the fallback: close it before the fallback goes. After a
    // preset was copied over it, what this run changed since is dropped.
    if (user_settings != nullptr && !saving_stopped)
        user_settings->saveIfNeeded();
    // Reset here and not left to member destruction: the listener and its lock are declared later,
    // so they would go first, while this file holds a callback that uses them.
    user_settings.reset();
    closeFiles();
    // Without this getInstance() would go on returning the deleted object.
    clearSingletonInstance();
}

void AppProperties::stop_saving()
{
    saving_stopped = true;
}

juce::File AppProperties::settings_folder()
{
    // Worked out anew on each call, so it follows a changed root or subfolder even when the open
    // store does not.
    return settings_folder_under (user_root == juce::File() ? default_user_root() : user_root);
}

Settings_file* AppProperties::getUserSettings()
{
    // Keeps two first callers from opening the files twice. It does not cover later use of the
    // returned pointer, which this object still owns.
    const juce::ScopedLock lock (fallback_lock);
    if (user_settings == nullptr)
    {
        const auto options = storage_options (settings_folder());
        user_settings = std::make_unique<Settings_file> (
            options.getDefaultFile(),
            options,
            [this] (const juce::String& message) { report_problem (message); },
            file_system != nullptr ? *file_system : posix_file_system());
    }
    auto* user = user_settings.get();
    if (system_settings == nullptr)
    {
        const auto root = system_root == juce::File() ? default_system_root() : system_root;
        auto options = storage_options (settings_folder_under (root));
        options.doNotSave = true; // the all-users file is never written
        system_settings = std::make_unique<juce::PropertiesFile> (options.getDefaultFile(), options);
        user->setFallbackPropertySet (system_settings.get());
    }
    return user;
}

void AppProperties::set_problem_listener (std::function<void (const juce::String&)> listener)
{
    juce::StringArray pending;
    std::function<void (const juce::String&)> deliver;
    {
        const juce::ScopedLock lock (problem_lock);
        problem_listener = std::move (listener);
        if (problem_listener)
        {
            // Emptying the queue under the lock delivers each waiting message once; a null
            // listener leaves it untouched.
            pending.swapWith (pending_problems);
            deliver = problem_listener;
        }
    }
    for (const auto& message : pending)
        deliver (message);
}

// The kind is read from the start of the message, case included: whatever does not begin with
// "Cannot save" counts as unreadable.
void AppProperties::report_problem (const juce::String& message)
{
    // The listener is copied under the lock and called after its release, so a slow one does not
    // block other threads. It may therefore still be called just after being replaced.
    std::function<void (const juce::String&)> deliver;
    {
        const juce::ScopedLock lock (problem_lock);
        // A failing disk fails every save: the user hears of it once.
        auto& told = message.startsWith ("Cannot save") ? told_unsaved : told_unreadable;
        if (told)
            return;
        // Set even when the message is only queued, so at most one message of each kind waits.
        told = true;
        if (!problem_listener)
        {
            pending_problems.add (message);
            return;
        }
        deliver = problem_listener;
    }
    deliver (message);
}
} // namespace zk
