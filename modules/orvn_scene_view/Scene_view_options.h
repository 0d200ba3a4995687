#pragma once

// How a scene view is put together when it is built.
struct Scene_view_options
{
    // The remote control's view: it draws the floor, the axes, the source space and the
    // sources only, never holds a speaker setup, offers only the camera buttons and starts
    // from the same camera every time, keeping nothing between runs.
    bool sources_only = false;
};
