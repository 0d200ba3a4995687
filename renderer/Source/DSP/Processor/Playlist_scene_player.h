#pragma once

#include "DSP/Player/PlaylistPlayer.h"
#include "UI/Scene/Scene_player.h"

// The SCENE page's view of the playlist player: lock-free readouts only, so the page's
// once-a-second check never waits on the audio thread.
class Playlist_scene_player : public Scene_player
{
public:
    explicit Playlist_scene_player (const PlaylistPlayer& player_) : player (player_) {}

    bool transport_running() const override { return player.player.transport_running(); }
    bool play_requested() const override { return player.player.playing.load(); }
    double position_seconds() const override { return player.player.position_seconds(); }
    std::size_t automation_frame_count() const override
    {
        return static_cast<std::size_t> (std::max (0, player.player.automation_frame_count()));
    }

private:
    const PlaylistPlayer& player;
};
