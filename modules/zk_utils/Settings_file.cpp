#include "Settings_file.h"

#include <iostream>

#include "Settings_codec.h"

namespace zk
{
namespace
{
    juce::PropertiesFile::Options without_framework_saving (juce::PropertiesFile::Options options)
    {
        options.doNotSave = true;
        options.millisecondsBeforeSaving = -1;
        return options;
    }
} // namespace

Settings_file::Settings_file (const juce::File& file_,
                              const Options& options,
                              Problem_handler on_problem_,
                              const File_system_calls& calls_)
    : juce::PropertiesFile (juce::File(), without_framework_saving (options)), file (file_),
      on_problem (std::move (on_problem_)), calls (calls_)
{
    reload();
}

Settings_file::~Settings_file() = default;

void Settings_file::report (const juce::String& message)
{
    std::clog << message << std::endl;
    if (on_problem)
        on_problem (message);
}

bool Settings_file::reload()
{
    const juce::ScopedLock lock (getLock());
    getAllProperties().clear();
    setNeedsToBeSaved (false);
    may_overwrite = true;
    if (!file.exists())
        return true;

    juce::MemoryBlock bytes;
    if (file.existsAsFile() && file.loadFileAsData (bytes))
    {
        auto decoded = decode_settings (bytes.getData(), bytes.getSize());
        if (decoded.properties.has_value())
        {
            getAllProperties().addArray (*decoded.properties);
            return true;
        }
        const auto aside = file.getSiblingFile (file.getFileName() + ".corrupt-" +
                                                juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"));
        const auto moved = file.moveFileTo (aside.getNonexistentSibling (false));
        may_overwrite = moved;
        report ("The settings file " + file.getFullPathName() + " cannot be read (" + juce::String (decoded.problem) +
                "); " +
                (moved ? "it was moved aside and the default settings are used."
                       : "it could not be moved aside, so it will not be overwritten; the default settings are used."));
        return false;
    }
    may_overwrite = false;
    report ("The settings file " + file.getFullPathName() +
            " cannot be read; it will not be overwritten, and the default settings are used.");
    return false;
}

bool Settings_file::save()
{
    const juce::ScopedLock lock (getLock());
    if (!may_overwrite)
        return false;
    if (!file.getParentDirectory().createDirectory())
    {
        report ("Cannot save the settings: the folder " + file.getParentDirectory().getFullPathName() +
                " cannot be created.");
        return false;
    }
    const auto bytes = encode_settings (getAllProperties());
    const auto problem = write_file_atomically (file, bytes.getData(), bytes.getSize(), calls);
    if (!problem.empty())
    {
        report ("Cannot save the settings; the previous file is kept: " + juce::String (problem));
        return false;
    }
    setNeedsToBeSaved (false);
    return true;
}

bool Settings_file::saveIfNeeded()
{
    const juce::ScopedLock lock (getLock());
    return !needsToBeSaved() || save();
}
} // namespace zk
