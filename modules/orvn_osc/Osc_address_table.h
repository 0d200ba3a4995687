#pragma once

#include <span>

namespace orvn
{
// What acts on a message that reaches an address of the renderer. Each address has its
// own; one receiver may serve several (PlayerRemoteReceiver serves the thirteen player
// addresses).
enum class Osc_handler
{
    load_preset,
    master_gain,
    master_mute,
    global_transform,
    reference_point,
    osc_source_count,
    get_player_state,
    get_scene,
    get_preset_list,
    get_master_gain,
    get_master_mute,
    ping,
    player_play,
    player_pause,
    player_stop,
    player_next_track,
    player_previous_track,
    player_track,
    player_scrub_start,
    player_seek,
    player_scrub_end,
    player_random,
    player_repeat,
    player_ltc_sync,
    player_ltc_sync_channel,
    source_count,
    source_name,
    source_position,
    source_colour,
    source_gain,
    source_lfe,
    source_volume_attenuation,
    source_presence_attenuation,
};

// One address of the renderer's OSC control. The renderer builds its receivers from these
// rows and the client takes its addresses from them, so both always agree.
struct Osc_address
{
    const char* address;
    // The receiver that listens to it.
    const char* receiver;
    Osc_handler handler;
    // The argument type tags it takes: "" for none, "(ifff)*" for any number of groups.
    const char* arguments;
    // The address of the reply to a request; null for a command.
    const char* reply;
};

// Every address, in the order the renderer registers their receivers (which is the
// order a pattern reaches them in): its own commands and requests, the player addresses,
// then the "/orvn/source/" addresses of the proxy sources.
std::span<const Osc_address> osc_address_table();

// The row of a handler.
const Osc_address& osc_address (Osc_handler handler);
inline const char* address_of (Osc_handler handler)
{
    return osc_address (handler).address;
}
inline const char* reply_of (Osc_handler handler)
{
    return osc_address (handler).reply;
}
} // namespace orvn
