#include "AppProperties.h"

namespace zk
{
std::string AppProperties::subfolder;
juce::File AppProperties::user_root;
juce::File AppProperties::system_root;

JUCE_IMPLEMENT_SINGLETON (AppProperties)

namespace
{
    const char* const application_name = "ORVN";

    juce::File absolute_from_environment (const char* variable, const juce::File& fallback)
    {
        // XDG_CONFIG_DIRS is a list; its first entry has the highest priority.
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {}).upToFirstOccurrenceOf (":", false, false);
        return juce::File::isAbsolutePath (value) ? juce::File (value) : fallback;
    }

    juce::File default_user_root()
    {
        return absolute_from_environment ("XDG_CONFIG_HOME", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config"));
    }

    juce::File default_system_root() { return absolute_from_environment ("XDG_CONFIG_DIRS", juce::File ("/etc/xdg")); }

    juce::File settings_folder_under (const juce::File& root)
    {
        auto folder = root.getChildFile (application_name);
        if (! AppProperties::subfolder.empty())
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
    if (saving_stopped)
    {
        if (auto* user = juce::ApplicationProperties::getUserSettings())
            user->setNeedsToBeSaved (false);
    }
    else
    {
        saveIfNeeded();
    }
    // The user file refers to the fallback: close it before the fallback goes.
    closeFiles();
    clearSingletonInstance();
}

void AppProperties::stop_saving()
{
    saving_stopped = true;
}

juce::File AppProperties::settings_folder()
{
    return settings_folder_under (user_root == juce::File() ? default_user_root() : user_root);
}

juce::PropertiesFile* AppProperties::getUserSettings()
{
    const juce::ScopedLock lock (fallback_lock);
    auto* user = juce::ApplicationProperties::getUserSettings();
    if (user != nullptr && system_settings == nullptr)
    {
        const auto root = system_root == juce::File() ? default_system_root() : system_root;
        auto options = storage_options (settings_folder_under (root));
        options.doNotSave = true; // the all-users file is never written
        system_settings = std::make_unique<juce::PropertiesFile> (options.getDefaultFile(), options);
        user->setFallbackPropertySet (system_settings.get());
    }
    return user;
}
} // namespace zk
