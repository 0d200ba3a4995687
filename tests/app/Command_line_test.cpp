/*
 * Checks how settings keys become command line options and what the command line does with them.
 * Each command line test works in its own Temporary_settings, stores keys where it needs them, and
 * passes arguments through run(), judging the result by the return code, the captured streams and
 * the settings read back. Deleting the AppProperties instance between these steps makes the next
 * access open the store again, so values read afterwards come from the file and not from memory.
 */
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "App/CommandLine.h"
#include "common/Temporary_settings.h"

namespace
{
// Captures what the command line prints while it is alive.
class Captured_output
{
public:
    // The string streams are declared before the saved pointers, so they already exist when their
    // buffers are handed to cout and cerr here.
    Captured_output() : old_out (std::cout.rdbuf (out.rdbuf())), old_err (std::cerr.rdbuf (err.rdbuf())) {}
    // The old buffers go back before the string streams are destroyed; otherwise cout and cerr
    // would write to freed memory.
    ~Captured_output()
    {
        std::cout.rdbuf (old_out);
        std::cerr.rdbuf (old_err);
    }
    std::string stdout_text() const { return out.str(); }
    std::string stderr_text() const { return err.str(); }

private:
    std::ostringstream out, err;
    std::streambuf* old_out;
    std::streambuf* old_err;
};

int run (const juce::StringArray& arguments)
{
    return perforrmCommandLine (make_argument_list (arguments));
}

// Ask for it anew after deleteInstance instead of keeping the reference.
zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

juce::File settings_file (const orvn_test::Temporary_settings& temporary)
{
    return temporary.user_folder().getChildFile ("ORVN").getChildFile ("ORVN.settings");
}

// Stores keys, then forgets the store so the command line opens it afresh.
void store (const juce::StringPairArray& pairs)
{
    for (const auto& key : pairs.getAllKeys())
        settings().setValue (key, pairs[key]);
    // A failed ASSERT leaves only this helper, so the calling test would run on with the instance
    // still in place.
    ASSERT_TRUE (settings().save());
    zk::AppProperties::deleteInstance();
}
} // namespace

TEST (toLongOption, follows_the_word_boundaries_of_settings_keys)
{
    // A run of capitals stays one word, except that its last capital starts the next word when a
    // small letter follows: "LTCChannel" splits into ltc and channel, "ABCdef" into ab and cdef.
    // Dots and underscores become hyphens, and "a-B" gets no second one.
    const std::pair<const char*, const char*> cases[] = {
        {"masterGain", "--master-gain"},
        {"main_window_bounds", "--main-window-bounds"},
        {"playerLTCChannel", "--player-ltc-channel"},
        {"playerTCLock", "--player-tc-lock"},
        {"export.oneMultichannelFile", "--export-one-multichannel-file"},
        {"SceneEditor.threeDee", "--scene-editor-three-dee"},
        {"a-B", "--a-b"},
        {"ABCdef", "--ab-cdef"},
        {"presetName", "--preset-name"},
        {"x", "--x"},
    };
    for (const auto& [key, option] : cases)
        EXPECT_EQ (toLongOption (key), option) << key;
}

TEST (perforrmCommandLine, help_prints_the_usage_and_touches_no_settings)
{
    orvn_test::Temporary_settings temporary;
    Captured_output output;
    // Help wins over the options before it: the subfolder and the gain are given, yet no settings
    // folder appears.
    EXPECT_EQ (run ({"--settings-subfolder=show-a", "--master-gain=0.5", "--help"}), 0);
    EXPECT_EQ (output.stdout_text(),
               "ORVN\n\nUsage: \n\n ORVN --settings-subfolder=name-of-subfolder\n"
               "    Use settings from the passed sub directory instead of the default location.\n\n"
               " ORVN --list-app-properties\n"
               "    Lists all the app properties and exits. You need to run the app at least once before.\n\n"
               " ORVN --app-property=value\n"
               "    Set this app property and run the application.\n\n");
    EXPECT_FALSE (temporary.user_folder().getChildFile ("ORVN").exists());
}

TEST (perforrmCommandLine, a_fresh_store_lists_only_the_heading)
{
    orvn_test::Temporary_settings temporary;
    Captured_output output;
    EXPECT_EQ (run ({"--list-app-properties"}), 0);
    EXPECT_EQ (output.stdout_text(), "Application Properties:\n");
}

TEST (perforrmCommandLine, lists_stored_keys_in_byte_order_skipping_the_setup_and_telemetry)
{
    orvn_test::Temporary_settings temporary;
    juce::StringPairArray stored;
    stored.set ("presetName", "Show A");
    stored.set ("masterGain", "0.5");
    // In byte order a capital comes before every small letter, so Zeta is listed ahead of
    // masterGain.
    stored.set ("Zeta", "1");
    stored.set ("processor_state", "12.abc");
    stored.set ("Telemetry", "[]");
    store (stored);

    Captured_output output;
    // The option is applied before the listing, which therefore shows "Show B" and not the stored
    // "Show A". The space in the value brings the quotes.
    EXPECT_EQ (run ({"--list-app-properties", "--preset-name=Show B"}), 0);
    EXPECT_EQ (output.stdout_text(),
               "Application Properties:\n"
               "    --zeta=1\n"
               "    --master-gain=0.5\n"
               "    --preset-name=\"Show B\"\n");
}

TEST (perforrmCommandLine, an_option_sets_a_stored_key_and_saves_it)
{
    orvn_test::Temporary_settings temporary;
    juce::StringPairArray stored;
    stored.set ("masterGain", "1");
    stored.set ("master_gain", "1");
    stored.set ("presetName", "x");
    store (stored);

    EXPECT_EQ (run ({"--master-gain=0.5", "--preset-name", "--master-gain=0.7", "--unknown=3"}), command_line_continue);
    // Dropping the instance makes the checks below read the file, which proves that the run saved
    // it.
    zk::AppProperties::deleteInstance();
    // Both keys answer to one option; the first matching argument counts; no "=" stores "".
    EXPECT_EQ (settings().getValue ("masterGain"), "0.5");
    EXPECT_EQ (settings().getValue ("master_gain"), "0.5");
    EXPECT_EQ (settings().getValue ("presetName"), "");
    EXPECT_FALSE (settings().containsKey ("unknown"));
}

TEST (perforrmCommandLine, an_option_for_a_key_not_stored_changes_nothing)
{
    orvn_test::Temporary_settings temporary;
    // Options reach only keys already in the store, and this one is empty.
    EXPECT_EQ (run ({"--master-gain=0.5"}), command_line_continue);
    EXPECT_FALSE (settings().containsKey ("masterGain"));
}

TEST (perforrmCommandLine, settings_subfolders_stay_inside_the_settings_folder)
{
    // A path is refused when it is absolute, climbs with "..", or begins with "~". A tilde further
    // in is an ordinary folder name, so "a/~/b" passes, while "a/../../b" fails although it starts
    // inside.
    const std::pair<const char*, bool> cases[] = {
        {"show-a", true},
        {"a/b", true},
        {"/x", false},
        {"../x", false},
        {"a/../../b", false},
        {"..", false},
        {"~/x", false},
        {"~", false},
        {"~root", false},
        {"a/~/b", true},
    };
    for (const auto& [subfolder, valid] : cases)
    {
        // Made anew for each case, so neither the chosen folder nor the captured text carries over
        // to the next.
        orvn_test::Temporary_settings temporary;
        Captured_output output;
        const auto result = run ({juce::String ("--settings-subfolder=") + subfolder, "--list-app-properties"});
        if (valid)
        {
            EXPECT_EQ (result, 0) << subfolder;
            EXPECT_EQ (zk::AppProperties::settings_folder(),
                       temporary.user_folder().getChildFile ("ORVN").getChildFile (subfolder))
                << subfolder;
        }
        else
        {
            // A refused subfolder ends the run before the listing, so even the heading is absent
            // from standard output.
            EXPECT_EQ (result, 1) << subfolder;
            EXPECT_EQ (output.stderr_text(), std::string ("invalid settings subfolder: ") + subfolder + "\n");
            EXPECT_EQ (output.stdout_text(), "");
        }
    }
}

TEST (perforrmCommandLine, an_empty_subfolder_uses_the_default_place)
{
    orvn_test::Temporary_settings temporary;
    settings().setValue ("masterGain", "1");
    ASSERT_TRUE (settings().save());
    zk::AppProperties::deleteInstance();
    // The gain can change only if the run opened the default store, where the key was put above;
    // in an empty store the option would have no effect.
    EXPECT_EQ (run ({"--settings-subfolder", "--master-gain=0.25"}), command_line_continue);
    zk::AppProperties::deleteInstance();
    EXPECT_EQ (settings().getValue ("masterGain"), "0.25");
    EXPECT_TRUE (settings_file (temporary).existsAsFile());
}
