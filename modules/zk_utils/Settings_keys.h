#pragma once

// The keys of the user settings file, one spelling for every subsystem that reads or
// writes them (the processor, the shell, presets, the player). Their text is what the
// settings file and the command line carry: never change one.
namespace zk::settings_keys
{
inline constexpr const char* master_gain = "masterGain";
inline constexpr const char* master_mute = "masterMute";
inline constexpr const char* main_window_active_tab = "main_window_active_tab";
inline constexpr const char* player_ltc_channel = "playerLTCChannel";
} // namespace zk::settings_keys
