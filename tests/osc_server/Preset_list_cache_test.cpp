/*
 * Checks when the preset reply is built from the folder again and when the earlier one is served,
 * by counting scans and decoding the reply back into names. The reply is an OSC message with the
 * current name first, then the presets in sorted order without their extension. The test changes
 * one thing at a time, first the current name and then the folder, and expects the next reply to
 * follow.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Network/OSC/Server/Preset_list_cache.h"
#include "orvn_osc/OSCPacketDecoder.h"

namespace
{
std::vector<std::string> names_in (const Preset_list_cache::Reply& reply)
{
    const auto element = orvn::decodeOSCPacket (reply.bytes.data(), static_cast<int> (reply.bytes.size()));
    std::vector<std::string> names;
    // Bytes that do not decode to a message give an empty list, so the caller's comparison fails
    // instead of this reading an absent value.
    if (element.has_value() && element->isMessage())
        for (const auto& argument : element->getMessage())
            names.push_back (argument.getString().toStdString());
    return names;
}

// A folder last modified ten seconds ago, as one the user left alone.
void age (const juce::File& folder)
{
    timespec times[2];
    ::clock_gettime (CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 10;
    times[1] = times[0];
    ASSERT_EQ (::utimensat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), times, 0), 0);
}

TEST (Unit, the_preset_list_is_read_once_until_the_folder_or_the_current_name_changes)
{
    juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // Written out of order, so a sorted reply cannot come from the order of creation.
    for (const auto* name : {"b", "a", "c"})
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".ORVNSettings").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("x"));
    // Comes after the last file is written, because adding an entry sets the folder's modification
    // time to now and would undo the ageing.
    age (folder);

    Preset_list_cache cache;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (names_in (cache.reply (folder, "a")), (std::vector<std::string>{"a", "a", "b", "c"}));
    EXPECT_EQ (cache.scans(), 1);

    // The files are the same as before, so the second scan is due to the new current name alone.
    EXPECT_EQ (names_in (cache.reply (folder, "b")), (std::vector<std::string>{"b", "a", "b", "c"}));
    EXPECT_EQ (cache.scans(), 2);

    // A change within the same second as the last read is seen too.
    ASSERT_TRUE (folder.getChildFile ("d.ORVNSettings").replaceWithText ("x"));
    EXPECT_EQ (names_in (cache.reply (folder, "b")), (std::vector<std::string>{"b", "a", "b", "c", "d"}));
    // A rename leaves the number of presets at four, so a check that only counted files would miss
    // it.
    ASSERT_TRUE (folder.getChildFile ("a.ORVNSettings").moveFileTo (folder.getChildFile ("e.ORVNSettings")));
    EXPECT_EQ (names_in (cache.reply (folder, "b")), (std::vector<std::string>{"b", "b", "c", "d", "e"}));
    folder.deleteRecursively();
}
} // namespace
