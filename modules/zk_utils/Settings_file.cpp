/*
 * Keeps user settings in memory through the framework's class, but does the loading and saving
 * itself. The constructor loads by reload; later changes arrive in propertyChanged, which saves at
 * once, starts the delay timer or does nothing. may_overwrite links the two directions: reload
 * clears it when an unreadable file is still in place, and save then refuses to write. Loading and
 * saving hold the properties' lock, which is re-entrant, so saveIfNeeded can call save.
 */
#include "Settings_file.h"

#include <iostream>

#include "Regular_file.h"
#include "Settings_codec.h"
#include "Settings_xml.h"

namespace zk
{
namespace
{
    juce::PropertiesFile::Options without_framework_saving (juce::PropertiesFile::Options options)
    {
        // Both are needed: the base class neither writes nor starts a timer of its own. The real
        // delay is taken from the caller's options in the constructor.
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
      as_xml (options.storageFormat == storeAsXML), milliseconds_before_saving (options.millisecondsBeforeSaving),
      on_problem (std::move (on_problem_)), calls (calls_)
{
    reload();
}

Settings_file::~Settings_file()
{
    // Only stops the timer: a delayed save still waiting is dropped, not made here.
    delayed_save.stopTimer();
}

void Settings_file::propertyChanged()
{
    // Comes first, because the base marks the settings as needing a save, and saveIfNeeded tests
    // that mark.
    juce::PropertiesFile::propertyChanged();
    // Starting a running timer begins its delay anew, so a burst of changes ends in one save.
    if (milliseconds_before_saving > 0)
        delayed_save.startTimer (milliseconds_before_saving);
    else if (milliseconds_before_saving == 0)
        saveIfNeeded();
}

void Settings_file::Delayed_save::timerCallback()
{
    // The framework's timers repeat until stopped.
    stopTimer();
    owner.saveIfNeeded();
}

void Settings_file::report (const juce::String& message)
{
    std::clog << message << std::endl;
    if (on_problem)
        on_problem (message);
}

bool Settings_file::reload()
{
    const juce::ScopedLock lock (getLock());
    // Works on the array directly, so propertyChanged is not called and loading does not itself
    // ask for a save.
    getAllProperties().clear();
    setNeedsToBeSaved (false);
    may_overwrite = true;
    if (!file.exists())
        return true;

    // A FIFO or a device in its place would block or never end.
    const auto read = read_regular_file (file, max_settings_bytes);
    if (read.failure.empty())
    {
        const auto& bytes = read.bytes;
        auto decoded =
            as_xml ? decode_settings_xml (bytes.data(), bytes.size()) : decode_settings (bytes.data(), bytes.size());
        if (decoded.properties.has_value())
        {
            getAllProperties().addArray (*decoded.properties);
            return true;
        }
        // The time has whole seconds only, so getNonexistentSibling finds a free name when that
        // one is taken.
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
    // Here the content was never seen, so the file stays where it is and saves are blocked until a
    // later reload clears the way.
    may_overwrite = false;
    report ("The settings file " + file.getFullPathName() + " cannot be read (" + juce::String (read.failure) +
            "); it will not be overwritten, and the default settings are used.");
    return false;
}

bool Settings_file::save()
{
    const juce::ScopedLock lock (getLock());
    delayed_save.stopTimer();
    // Silent, since reload has already reported why.
    if (!may_overwrite)
        return false;
    if (!file.getParentDirectory().createDirectory())
    {
        report ("Cannot save the settings: the folder " + file.getParentDirectory().getFullPathName() +
                " cannot be created.");
        return false;
    }
    const auto bytes = as_xml ? encode_settings_xml (getAllProperties()) : encode_settings (getAllProperties());
    const auto problem = write_file_atomically (file, bytes.getData(), bytes.getSize(), calls);
    if (!problem.empty())
    {
        report ("Cannot save the settings; the previous file is kept: " + juce::String (problem));
        return false;
    }
    // Reached only after a successful write; a failed save leaves the mark, so the next
    // saveIfNeeded tries again.
    setNeedsToBeSaved (false);
    return true;
}

bool Settings_file::saveIfNeeded()
{
    const juce::ScopedLock lock (getLock());
    return !needsToBeSaved() || save();
}
} // namespace zk
