/*
 * Maps the remote's settings to one XML properties file in the program's own folder and reads
 * single values from it with defaults. The constructor joins the folder, the program name and the
 * suffix into the file's path and passes on the storage options. The two free functions take a
 * plain property set, so they work without a store.
 */
#include "Settings/Remote_settings.h"

#include "sentry_juce/Diagnostics_folders.h"

namespace orvn::remote
{
namespace
{
    const char* const program = "ORVNRemote";
} // namespace

juce::File Remote_settings::default_folder()
{
    return diagnostics::program_folder (program);
}

juce::PropertiesFile::Options Remote_settings::storage_options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = program;
    options.folderName = program;
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = milliseconds_before_saving;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

Remote_settings::Remote_settings (const juce::File& folder)
{
    // Problems are written to the log (by the file itself); the remote shows no messages.
    user_settings = std::make_unique<zk::Settings_file> (
        folder.getChildFile (juce::String (program) + ".settings"), storage_options(), nullptr);
}

Remote_settings::~Remote_settings()
{
    // A change younger than the save delay is still waiting for its timer here, so it is written
    // before the store goes.
    user_settings->saveIfNeeded();
}

juce::String stored_host (const juce::PropertySet& settings)
{
    return settings.getValue (Remote_settings::host_key, Remote_settings::default_host);
}

int stored_active_tab (const juce::PropertySet& settings, int default_tab)
{
    return settings.getIntValue (Remote_settings::active_tab_key, default_tab);
}
} // namespace orvn::remote
