#pragma once

// The keys of the user settings file, one spelling for every subsystem that reads or
// writes them (the processor, the shell, presets, the player). Their text is what the
// settings file and the command line carry: never change one.
namespace zk::settings_keys
{
inline constexpr const char* master_gain = "masterGain";
inline constexpr const char* master_mute = "masterMute";
inline constexpr const char* main_window_active_tab = "main_window_active_tab";
inline constexpr const char* last_opened_playlist = "lastOpenedPlaylist";
inline constexpr const char* playlist_directory = "playlistDirectory";
// The scene view's camera on the SCENE page.
inline constexpr const char* scene_editor_zoom = "SceneEditor.zoom";
inline constexpr const char* scene_editor_rx = "SceneEditor.rx";
inline constexpr const char* scene_editor_ry = "SceneEditor.ry";
inline constexpr const char* scene_editor_auto_z = "SceneEditor.autoZ";
inline constexpr const char* scene_editor_three_dee = "SceneEditor.threeDee";
inline constexpr const char* eq_preset_name = "eqPresetName";
// The SCENE page: OSC proxy count, last scene preset, global transform.
inline constexpr const char* osc_count = "osc_count";
inline constexpr const char* scene_preset_name = "scenePresetName";
inline constexpr const char* global_transform = "globalTransform";
// The speaker setup editor's files, and the applied setup (base-64 of its binary form).
inline constexpr const char* last_opened_directory = "last_opened_directory";
inline constexpr const char* last_opened_speaker_setup = "last_opened_speaker_setup";
inline constexpr const char* processor_state = "processor_state";
// The playlist player's switches; the LTC channel is 0-based, -1 for none.
inline constexpr const char* player_random = "playerRandom";
inline constexpr const char* player_repeat = "playerRepeat";
inline constexpr const char* player_play_single_track = "playerPlaySingleTrack";
inline constexpr const char* player_ltc_channel = "playerLTCChannel";
inline constexpr const char* player_tc_lock = "playerTCLock";
// The RECORD page: one file or mono files, the folder of the takes and the folders used before
// (joined with ':').
inline constexpr const char* export_one_multichannel_file = "export.oneMultichannelFile";
inline constexpr const char* export_recent_directories = "export.recent_directories";
inline constexpr const char* last_opened_export_directory = "last_opened_export_directory";
} // namespace zk::settings_keys
