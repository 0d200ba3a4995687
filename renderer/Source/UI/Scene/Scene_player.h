#pragma once

#include <cstddef>

// What the SCENE page reads of the player once a second, to know whether the scene is the
// user's or the player's.
class Scene_player
{
public:
    virtual ~Scene_player() = default;

    virtual bool transport_running() const = 0;
    // Set by play, cleared by stop.
    virtual bool play_requested() const = 0;
    // The transport's read position; 0 while it has no sample rate.
    virtual double position_seconds() const = 0;
    // Frames of scene automation of the current track; 0 without a track or automation.
    virtual std::size_t automation_frame_count() const = 0;
};

// The player leaves the scene to the user when its track has no scene automation, or when it
// is not playing and stands at the start.
inline bool player_leaves_scene_to_user (const Scene_player& player)
{
    const bool playing = player.transport_running() && player.play_requested();
    return player.automation_frame_count() == 0 || (!playing && player.position_seconds() == 0.0);
}
