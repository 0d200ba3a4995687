/*
 * Holds the table of OSC addresses to a copy written out by hand and to the README, so that a
 * changed, added, removed or reordered row fails until all three agree. One test compares the rows
 * by position and checks that a handler leads back to its own row; another rules out duplicates.
 * The README is parsed into the same row type as the written-out copy, with the receiver left
 * empty because it is not compared there.
 */
#include "orvn_osc/Osc_address_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
// Holds strings where the real table has C strings, so that == compares text and not pointers. An
// empty reply means that there is none.
struct Expected_row
{
    std::string address;
    std::string receiver;
    std::string arguments;
    std::string reply;
};

// The renderer's OSC control as its users know it, in registration order.
const Expected_row expected_rows[] = {
    {"/orvn/preset", "LoadPresetReceiver", "s", ""},
    {"/orvn/master/gain", "MasterGainReceiver", "f", ""},
    {"/orvn/master/muted", "MasterMuteReceiver", "i", ""},
    {"/orvn/global_transform", "GlobalTransformReceiver", "fffffffff", ""},
    {"/orvn/reference_point", "ReferencePointReceiver", "fff", ""},
    {"/orvn/osc_source_count", "OSCSourceCountReceiver", "i", ""},
    {"/orvn/get_player_state", "GetPlayerStateReceiver", "", "/orvn/player_state"},
    {"/orvn/get_scene", "GetSceneReceiver", "", "/orvn/scene"},
    {"/orvn/get_preset_list", "GetPresetListReceiver", "", "/orvn/preset_list"},
    {"/orvn/get_master_gain", "GetMasterGainReceiver", "", "/orvn/master_gain"},
    {"/orvn/get_master_muted", "GetMasterMuteReceiver", "", "/orvn/master_muted"},
    {"/orvn/ping", "GetPingReceiver", "i", "/orvn/pong"},
    {"/orvn/player/play", "PlayerRemoteReceiver", "", ""},
    {"/orvn/player/pause", "PlayerRemoteReceiver", "", ""},
    {"/orvn/player/stop", "PlayerRemoteReceiver", "", ""},
    {"/orvn/player/next_track", "PlayerRemoteReceiver", "", ""},
    {"/orvn/player/previous_track", "PlayerRemoteReceiver", "", ""},
    {"/orvn/player/track", "PlayerRemoteReceiver", "i", ""},
    {"/orvn/player/scrub_start", "PlayerRemoteReceiver", "", ""},
    {"/orvn/player/seek", "PlayerRemoteReceiver", "f", ""},
    {"/orvn/player/scrub_end", "PlayerRemoteReceiver", "", ""},
    {"/orvn/player/random", "PlayerRemoteReceiver", "i", ""},
    {"/orvn/player/repeat", "PlayerRemoteReceiver", "i", ""},
    {"/orvn/player/ltc_sync", "PlayerRemoteReceiver", "i", ""},
    {"/orvn/player/ltc_sync/channel", "PlayerRemoteReceiver", "i", ""},
    {"/orvn/source/count", "CountReceiver", "i", ""},
    {"/orvn/source/name", "NameReceiver", "is", ""},
    {"/orvn/source/position", "PositionReceiver", "(ifff)*", ""},
    {"/orvn/source/colour", "ColourReceiver", "ifff", ""},
    {"/orvn/source/gain", "GainReceiver", "if", ""},
    {"/orvn/source/lfe", "LFEReceiver", "if", ""},
    {"/orvn/source/volume_attenuation", "VolumeAttenuationReceiver", "if", ""},
    {"/orvn/source/presence_attenuation", "PresenceAttenuationReceiver", "if", ""},
};

// Turns null into an empty string, so that a row without a reply equals the empty text expected
// for it. Building a std::string straight from null is undefined.
std::string text (const char* value)
{
    return value == nullptr ? std::string() : std::string (value);
}

TEST (Osc_address_table, every_row_has_the_address_receiver_arguments_and_reply_its_users_know)
{
    const auto table = orvn::osc_address_table();
    // Fatal, because the loop indexes both arrays with the same i.
    ASSERT_EQ (table.size(), std::size (expected_rows));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        // Must be a reference: the last check compares addresses, and a copy of the row would
        // never be the object that osc_address returns. Two rows with the same handler would fail
        // there as well.
        const auto& row = table[i];
        const auto& expected = expected_rows[i];
        EXPECT_EQ (text (row.address), expected.address) << "row " << i;
        EXPECT_EQ (text (row.receiver), expected.receiver) << expected.address;
        EXPECT_EQ (text (row.arguments), expected.arguments) << expected.address;
        EXPECT_EQ (text (row.reply), expected.reply) << expected.address;
        // Each handler finds its own row, which is how the client and the server look it up.
        EXPECT_EQ (&orvn::osc_address (row.handler), &row) << expected.address;
    }
}

TEST (Osc_address_table, no_address_or_reply_is_listed_twice)
{
    // One set holds both requests and replies, so a reply equal to some request's address fails
    // too. The second member of insert's result is false when the text is already there.
    std::set<std::string> seen;
    for (const auto& row : orvn::osc_address_table())
    {
        EXPECT_TRUE (seen.insert (row.address).second) << row.address;
        if (row.reply != nullptr)
        {
            EXPECT_TRUE (seen.insert (row.reply).second) << row.reply;
        }
    }
}
} // namespace

namespace
{
// A table cell without its code marks; "none" for an empty one.
std::string cell_text (std::string cell)
{
    // Only spaces are trimmed. A blank cell has no first non-space character and becomes empty,
    // the same result as for none.
    const auto first = cell.find_first_not_of (' ');
    const auto last = cell.find_last_not_of (' ');
    cell = first == std::string::npos ? std::string() : cell.substr (first, last - first + 1);
    // A lone code mark is both front and back; the size check leaves it as it is.
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
        cell = cell.substr (1, cell.size() - 2);
    return cell == "none" ? std::string() : cell;
}

// The README's table of OSC addresses, row by row: address, arguments and reply.
std::vector<Expected_row> readme_rows()
{
    // The macro has to expand to the README's path. A file that does not open yields no rows, and
    // the row count check in the test then fails.
    std::ifstream in (ORVN_README);
    std::vector<Expected_row> rows;
    bool in_section = false;
    for (std::string line; std::getline (in, line);)
    {
        // With position 0, rfind is a starts-with test. Each second-level heading switches the
        // section on or off, while a third-level one does not match and leaves it as it was.
        if (line.rfind ("## ", 0) == 0)
            in_section = line == "## OSC addresses";
        if (!in_section || line.rfind ("| `/orvn/", 0) != 0)
            continue;
        std::vector<std::string> cells;
        // Starts past the leading bar and cuts at each later one, so a row of four columns gives
        // four cells. Text after the last bar is dropped, and a bar inside a cell would split it.
        std::size_t at = 1;
        for (auto bar = line.find ('|', at); bar != std::string::npos; bar = line.find ('|', at))
        {
            cells.push_back (line.substr (at, bar - at));
            at = bar + 1;
        }
        // Not fatal, since ASSERT cannot be used in a function that returns a value. A row with
        // fewer than three cells is left out, which also shows later in the row count.
        EXPECT_EQ (cells.size(), 4u) << line;
        if (cells.size() >= 3)
            rows.push_back ({cell_text (cells[0]), "", cell_text (cells[1]), cell_text (cells[2])});
    }
    return rows;
}
} // namespace

// The README documents the addresses for operators: it must not drift from what the renderer serves.
TEST (Osc_address_table, the_readme_lists_every_address_with_its_arguments_and_reply_in_table_order)
{
    const auto documented = readme_rows();
    const auto table = orvn::osc_address_table();
    ASSERT_EQ (documented.size(), table.size()) << "the README's table has another number of rows";
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ (documented[i].address, table[i].address) << "row " << i;
        EXPECT_EQ (documented[i].arguments, table[i].arguments) << table[i].address;
        // A null reply is compared as empty text, which is what cell_text makes of none.
        EXPECT_EQ (documented[i].reply, table[i].reply == nullptr ? "" : table[i].reply) << table[i].address;
    }
}
