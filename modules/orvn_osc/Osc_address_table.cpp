/*
 * Holds the renderer's OSC addresses in one table fixed at compile time and gives them out in two
 * ways: whole, as a view in registration order, or one row at a time by handler. The lookup uses
 * the handler's value as the row's index, so the order of the rows has to be the order of
 * Osc_handler, which a static assertion checks. Nothing is written at run time, so both functions
 * may be called from more than one thread.
 */
#include "orvn_osc/Osc_address_table.h"

#include <array>
#include <cstddef>

namespace orvn
{
namespace
{
    using enum Osc_handler;

    // The row order serves two ends: it is the index used by osc_address and the order in which
    // receivers are registered. A new handler needs its enumerator and its row at the same
    // position, and the array size raised by one.
    constexpr std::array<Osc_address, 33> table{{
        {"/orvn/preset", "LoadPresetReceiver", load_preset, "s", nullptr},
        {"/orvn/master/gain", "MasterGainReceiver", master_gain, "f", nullptr},
        {"/orvn/master/muted", "MasterMuteReceiver", master_mute, "i", nullptr},
        {"/orvn/global_transform", "GlobalTransformReceiver", global_transform, "fffffffff", nullptr},
        {"/orvn/reference_point", "ReferencePointReceiver", reference_point, "fff", nullptr},
        {"/orvn/osc_source_count", "OSCSourceCountReceiver", osc_source_count, "i", nullptr},
        {"/orvn/get_player_state", "GetPlayerStateReceiver", get_player_state, "", "/orvn/player_state"},
        {"/orvn/get_scene", "GetSceneReceiver", get_scene, "", "/orvn/scene"},
        {"/orvn/get_preset_list", "GetPresetListReceiver", get_preset_list, "", "/orvn/preset_list"},
        {"/orvn/get_master_gain", "GetMasterGainReceiver", get_master_gain, "", "/orvn/master_gain"},
        {"/orvn/get_master_muted", "GetMasterMuteReceiver", get_master_mute, "", "/orvn/master_muted"},
        {"/orvn/ping", "GetPingReceiver", ping, "i", "/orvn/pong"},
        {"/orvn/player/play", "PlayerRemoteReceiver", player_play, "", nullptr},
        {"/orvn/player/pause", "PlayerRemoteReceiver", player_pause, "", nullptr},
        {"/orvn/player/stop", "PlayerRemoteReceiver", player_stop, "", nullptr},
        {"/orvn/player/next_track", "PlayerRemoteReceiver", player_next_track, "", nullptr},
        {"/orvn/player/previous_track", "PlayerRemoteReceiver", player_previous_track, "", nullptr},
        {"/orvn/player/track", "PlayerRemoteReceiver", player_track, "i", nullptr},
        {"/orvn/player/scrub_start", "PlayerRemoteReceiver", player_scrub_start, "", nullptr},
        {"/orvn/player/seek", "PlayerRemoteReceiver", player_seek, "f", nullptr},
        {"/orvn/player/scrub_end", "PlayerRemoteReceiver", player_scrub_end, "", nullptr},
        {"/orvn/player/random", "PlayerRemoteReceiver", player_random, "i", nullptr},
        {"/orvn/player/repeat", "PlayerRemoteReceiver", player_repeat, "i", nullptr},
        {"/orvn/player/ltc_sync", "PlayerRemoteReceiver", player_ltc_sync, "i", nullptr},
        {"/orvn/player/ltc_sync/channel", "PlayerRemoteReceiver", player_ltc_sync_channel, "i", nullptr},
        {"/orvn/source/count", "CountReceiver", source_count, "i", nullptr},
        {"/orvn/source/name", "NameReceiver", source_name, "is", nullptr},
        {"/orvn/source/position", "PositionReceiver", source_position, "(ifff)*", nullptr},
        {"/orvn/source/colour", "ColourReceiver", source_colour, "ifff", nullptr},
        {"/orvn/source/gain", "GainReceiver", source_gain, "if", nullptr},
        {"/orvn/source/lfe", "LFEReceiver", source_lfe, "if", nullptr},
        {"/orvn/source/volume_attenuation", "VolumeAttenuationReceiver", source_volume_attenuation, "if", nullptr},
        {"/orvn/source/presence_attenuation",
         "PresenceAttenuationReceiver",
         source_presence_attenuation,
         "if",
         nullptr},
    }};

    // Rows are listed in handler order, so a handler finds its row by its value.
    constexpr bool rows_follow_handlers()
    {
        // For example, ping has the value 11 and must be the row at index 11. A row left empty by
        // too large an array size has handler 0, so it stops the build as well.
        for (std::size_t i = 0; i < table.size(); ++i)
            if (static_cast<std::size_t> (table[i].handler) != i)
                return false;
        return true;
    }
    static_assert (rows_follow_handlers());
} // namespace

// The view points into static storage, so it and the rows it shows stay valid for the whole run of
// the program.
std::span<const Osc_address> osc_address_table()
{
    return table;
}

const Osc_address& osc_address (Osc_handler handler)
{
    // No range check is made: the handler must be an enumerator that has a row, not a number cast
    // from outside.
    return table[static_cast<std::size_t> (handler)];
}
} // namespace orvn
