#pragma once

#include "DSP/Player/PlaylistPlayer.h"
#include "UI/Scene/Scene_player.h"

// The SCENE page's view of the player while the player is inert: it has no transport and no
// scene automation, so the scene stays the user's.
class Placeholder_scene_player : public Scene_player
{
public:
    explicit Placeholder_scene_player (const PlaylistPlayer& player_) : player (player_) {}

    bool transport_running() const override { return false; }
    bool play_requested() const override { return player.state().playing; }
    double position_seconds() const override { return 0.0; }
    std::size_t automation_frame_count() const override { return 0; }

private:
    const PlaylistPlayer& player;
};
