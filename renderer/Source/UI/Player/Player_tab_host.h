#pragma once

class PlaylistPlayer;

// What the PLAYER page needs of the engine: the playlist player it shows, edits and drives.
class Player_tab_host
{
public:
    virtual ~Player_tab_host() = default;

    virtual PlaylistPlayer& playlist_player() = 0;
};
