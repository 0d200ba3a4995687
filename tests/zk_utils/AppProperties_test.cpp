/*
 * Drives the settings singleton against real files in temporary user and system folders. Values go
 * in through settings(), and the tests then look at the file on disk or read the values back.
 * Deleting the instance is the restart in these tests: the next settings() call builds a new one,
 * which has to load from disk what it returns. The subfolder is static, so it outlasts an instance
 * and is changed while none exists.
 */
#include <gmock/gmock.h>

#include "common/Temporary_settings.h"

namespace
{
class AppPropertiesTest : public testing::Test
{
protected:
    // Fetched anew on each call, because a reference kept across deleteInstance() would dangle.
    static zk::Settings_file& settings() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    // With no argument this is ORVN/ORVN.settings below the temporary user folder; "show-a" gives
    // ORVN/show-a/ORVN.settings.
    juce::File user_file (const juce::String& subfolder = {}) const
    {
        auto folder = folders.user_folder().getChildFile ("ORVN");
        return (subfolder.isEmpty() ? folder : folder.getChildFile (subfolder)).getChildFile ("ORVN.settings");
    }

    orvn_test::Temporary_settings folders;
};
} // namespace

TEST_F (AppPropertiesTest, missing_file_gives_defaults_and_first_save_creates_it)
{
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 1.0);
    EXPECT_FALSE (settings().getBoolValue ("masterMute", false));
    // Reading defaults must not create the file; only the save below may.
    EXPECT_FALSE (user_file().exists());

    settings().setValue ("masterGain", 0.5);
    settings().setValue ("masterMute", true);
    ASSERT_TRUE (settings().saveIfNeeded());
    ASSERT_TRUE (user_file().existsAsFile());

    juce::MemoryBlock content;
    user_file().loadFileAsData (content);
    // Four bytes must be there before the format mark is read from the block.
    ASSERT_GE (content.getSize(), 4u);
    EXPECT_EQ (juce::String::createStringFromData (content.getData(), 4), "CPRP") << "compressed binary format";

    // Drops the values held in memory, so the reads below can only be answered from the file.
    zk::AppProperties::deleteInstance();
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 0.5);
    EXPECT_TRUE (settings().getBoolValue ("masterMute", false));
    EXPECT_EQ (settings().getValue ("masterMute"), "1");
}

TEST_F (AppPropertiesTest, subfolder_is_a_complete_separate_set)
{
    settings().setValue ("presetName", "house");
    settings().saveIfNeeded();
    zk::AppProperties::deleteInstance();

    zk::AppProperties::subfolder = "show-a";
    // The subfolder takes effect for the path as well as for the values: "house", saved one level
    // up, must not show through.
    EXPECT_EQ (zk::AppProperties::settings_folder(), folders.user_folder().getChildFile ("ORVN/show-a"));
    EXPECT_EQ (settings().getValue ("presetName", "none"), "none");
    settings().setValue ("presetName", "show");
    settings().saveIfNeeded();
    EXPECT_TRUE (user_file ("show-a").existsAsFile());

    zk::AppProperties::deleteInstance();
    // Back to the plain folder before the next instance is built, which must still find "house"
    // there.
    zk::AppProperties::subfolder.clear();
    EXPECT_EQ (settings().getValue ("presetName"), "house");
}

TEST_F (AppPropertiesTest, keys_are_case_sensitive)
{
    settings().setValue ("Telemetry", "[]");
    EXPECT_EQ (settings().getValue ("telemetry", "missing"), "missing");
    EXPECT_EQ (settings().getValue ("Telemetry"), "[]");
}

TEST_F (AppPropertiesTest, unchanged_text_does_not_mark_the_file_changed)
{
    settings().setValue ("masterGain", 0.25);
    settings().saveIfNeeded();
    // With the file gone, any write shows: a save that wrote the equal value again would bring the
    // file back.
    ASSERT_TRUE (user_file().deleteFile());

    settings().setValue ("masterGain", 0.25);
    settings().saveIfNeeded();
    EXPECT_FALSE (user_file().exists()) << "nothing changed, nothing written";

    settings().setValue ("masterGain", 0.3);
    settings().saveIfNeeded();
    EXPECT_TRUE (user_file().exists());
}

TEST_F (AppPropertiesTest, all_users_file_is_a_read_only_fallback)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    const auto system_file = folders.system_folder().getChildFile ("ORVN/ORVN.settings");
    {
        // Scoped so that the framework's object, which saves pending changes when destroyed, is
        // finished before the bytes are taken.
        juce::PropertiesFile system (system_file, options);
        system.setValue ("saved_device_state", "<DEVICESETUP/>");
        system.setValue ("masterGain", 0.1);
        ASSERT_TRUE (system.save());
    }
    const auto system_bytes = system_file.loadFileAsString();

    settings().setValue ("masterGain", 0.9);
    // The first key exists only in the system file and is found there; masterGain is in both, and
    // the user's 0.9 hides the system's 0.1.
    EXPECT_EQ (settings().getValue ("saved_device_state"), "<DEVICESETUP/>");
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 0.9);
    settings().save();
    // Compared after shutdown, so that a write to the system file at that point would be caught
    // too.
    zk::AppProperties::deleteInstance();
    EXPECT_EQ (system_file.loadFileAsString(), system_bytes);
}

TEST_F (AppPropertiesTest, shutdown_saves_pending_changes)
{
    settings().setValue ("main_window_bounds", "10 20 800 600");
    EXPECT_FALSE (user_file().exists()) << "never saved automatically";
    zk::AppProperties::deleteInstance();
    EXPECT_TRUE (user_file().existsAsFile());
    EXPECT_EQ (settings().getValue ("main_window_bounds"), "10 20 800 600");
}

TEST_F (AppPropertiesTest, after_stop_saving_the_file_keeps_what_was_saved)
{
    settings().setValue ("presetName", "Show A");
    ASSERT_TRUE (settings().save());
    juce::MemoryBlock before;
    ASSERT_TRUE (user_file().loadFileAsData (before));

    // Without this call the tab set next would be written at shutdown, and the two blocks would
    // differ.
    zk::AppProperties::getInstance()->stop_saving();
    settings().setValue ("main_window_active_tab", "3");
    zk::AppProperties::deleteInstance();

    juce::MemoryBlock after;
    ASSERT_TRUE (user_file().loadFileAsData (after));
    EXPECT_EQ (after, before);
}
