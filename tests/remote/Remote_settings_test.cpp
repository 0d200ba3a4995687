/*
 * Checks where the remote's settings store lives, how it reads and saves values, and what it does
 * with a file it refuses. The tests that touch the disk work in a temporary Settings_folder and
 * look at the outcome from two sides: through stored_host and stored_active_tab on the store, and
 * through text_of and values_in on the file itself. The folder is declared before the store, so
 * the store goes first and its last write still finds the folder.
 */
#include <cstdlib>

#include "Remote_fixture.h"
#include "zk_utils/Settings_xml.h"

namespace
{
using namespace remote_test;
using orvn::remote::Remote_settings;

std::string text_of (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The size is passed along so that zero bytes and invalid UTF-8 survive for an exact
    // comparison.
    return bytes.getSize() == 0 ? std::string()
                                : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// The file read here with the framework's parser, not the store's reader.
std::map<std::string, std::string> values_in (const juce::File& file)
{
    std::map<std::string, std::string> values;
    const auto document = juce::parseXML (file);
    // A missing or malformed file, or another root tag, gives an empty map, so that a comparison
    // fails with a message instead of a null pointer being followed.
    if (document == nullptr || !document->hasTagName ("PROPERTIES"))
        return values;
    for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
        values[value->getStringAttribute ("name").toStdString()] = value->getStringAttribute ("val").toStdString();
    return values;
}

TEST (Remote_settings, the_store_is_the_remote_s_own_file_in_the_xdg_configuration_folder)
{
    Settings_folder home;
    // Unset and empty both arrive here as an empty string, and both are put back as unset.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("XDG_CONFIG_HOME", home.get().getFullPathName().toRawUTF8(), 1);
    // Asked for while the variable points into the temporary home. The variable belongs to the
    // whole process, so it is restored before the checks.
    const auto folder = Remote_settings::default_folder();
    if (previous.isEmpty())
        ::unsetenv ("XDG_CONFIG_HOME");
    else
        ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    EXPECT_EQ (folder, home.get().getChildFile ("ORVNRemote"));

    Remote_settings store (folder);
    EXPECT_EQ (store.file(), home.get().getChildFile ("ORVNRemote/ORVNRemote.settings"));
}

TEST (Remote_settings, a_change_is_written_as_properties_xml_a_few_seconds_later_and_when_the_store_goes)
{
    Settings_folder folder;
    {
        Remote_settings store (folder.get());
        auto& settings = *store.getUserSettings();
        // With no file yet, the host has a built-in default, while the tab falls back to the 3
        // passed in.
        EXPECT_EQ (orvn::remote::stored_host (settings), "127.0.0.1");
        EXPECT_EQ (orvn::remote::stored_active_tab (settings, 3), 3);

        settings.setValue ("host", "renderer.local");
        EXPECT_FALSE (folder.file().exists()) << "saved at once";
        ASSERT_TRUE (pump_until ([&] { return folder.file().exists(); }, 10000));
        EXPECT_EQ (values_in (folder.file()), (std::map<std::string, std::string>{{"host", "renderer.local"}}));
        EXPECT_NE (text_of (folder.file()).find ("<PROPERTIES>"), std::string::npos) << text_of (folder.file());

        // Not waited for: the store's end at the closing brace has to write it.
        settings.setValue ("main_window_active_tab", 1);
    }
    EXPECT_EQ (values_in (folder.file()),
               (std::map<std::string, std::string>{{"host", "renderer.local"}, {"main_window_active_tab", "1"}}));

    Remote_settings again (folder.get());
    EXPECT_EQ (orvn::remote::stored_host (*again.getUserSettings()), "renderer.local");
    EXPECT_EQ (orvn::remote::stored_active_tab (*again.getUserSettings(), 3), 1);
}

TEST (Remote_settings, stored_values_are_read_as_written_an_empty_host_and_any_tab_number_included)
{
    struct Case
    {
        const char* file;
        const char* host;
        int tab;
    };
    // The fallback tab is 3, so the first case shows a missing tab beside an empty host that is
    // kept, not replaced by the default. 7 and -1 come back unclamped.
    const Case cases[] = {
        {"<PROPERTIES><VALUE name=\"host\" val=\"\"/></PROPERTIES>", "", 3},
        {"<PROPERTIES><VALUE name=\"main_window_active_tab\" val=\"7\"/></PROPERTIES>", "127.0.0.1", 7},
        {"<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"host\" val=\"10.0.0.5\"/>"
         "<VALUE name=\"main_window_active_tab\" val=\"0\"/></PROPERTIES>",
         "10.0.0.5",
         0},
        {"<PROPERTIES><VALUE name=\"main_window_active_tab\" val=\"-1\"/></PROPERTIES>", "127.0.0.1", -1},
    };
    for (const auto& c : cases)
    {
        Settings_folder folder;
        ASSERT_TRUE (folder.file().replaceWithText (c.file));
        Remote_settings store (folder.get());
        EXPECT_EQ (orvn::remote::stored_host (*store.getUserSettings()), c.host) << c.file;
        EXPECT_EQ (orvn::remote::stored_active_tab (*store.getUserSettings(), 3), c.tab) << c.file;
    }
}

TEST (Remote_settings, a_file_that_cannot_be_read_is_moved_aside_and_the_defaults_apply)
{
    // Each is refused for its own reason: not XML, another root tag, an unclosed root, a document
    // type with an entity, a value without a name, and bytes that UTF-8 never contains.
    const char* const unreadable[] = {
        "CPRP\x78\x9c garbage",
        "<SETTINGS><VALUE name=\"host\" val=\"x\"/></SETTINGS>",
        "<PROPERTIES><VALUE name=\"host\" val=\"x\"/>",
        "<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\">]><PROPERTIES/>",
        "<PROPERTIES><VALUE val=\"x\"/></PROPERTIES>",
        "<PROPERTIES>\xff\xfe</PROPERTIES>",
    };
    for (const std::string bytes : unreadable)
    {
        Settings_folder folder;
        ASSERT_TRUE (folder.file().replaceWithData (bytes.data(), bytes.size()));
        {
            Remote_settings store (folder.get());
            EXPECT_EQ (orvn::remote::stored_host (*store.getUserSettings()), "127.0.0.1") << bytes;
            EXPECT_FALSE (folder.file().exists()) << bytes;
            const auto aside =
                folder.get().findChildFiles (juce::File::findFiles, false, "ORVNRemote.settings.corrupt-*");
            ASSERT_EQ (aside.size(), 1) << bytes;
            EXPECT_EQ (text_of (aside[0]), bytes);
            // A refused file must not block later saves: this one is written under the original
            // name when the scope ends.
            store.getUserSettings()->setValue ("host", "saved");
        }
        EXPECT_EQ (values_in (folder.file()).at ("host"), "saved") << bytes;
    }
}

TEST (Remote_settings, a_deeply_nested_file_is_refused_before_it_reaches_the_parser)
{
    // About 300 KB of opening tags, 100000 levels deep. A parser that recurses once per level
    // could exhaust the stack here.
    std::string deep = "<PROPERTIES><VALUE name=\"host\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    const auto decoded = zk::decode_settings_xml (deep.data(), deep.size());
    EXPECT_FALSE (decoded.properties.has_value());
}
} // namespace
