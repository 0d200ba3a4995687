#include "orvn_osc/Osc_address_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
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

std::string text (const char* value)
{
    return value == nullptr ? std::string() : std::string (value);
}

TEST (Osc_address_table, every_row_has_the_address_receiver_arguments_and_reply_its_users_know)
{
    const auto table = orvn::osc_address_table();
    ASSERT_EQ (table.size(), std::size (expected_rows));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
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
