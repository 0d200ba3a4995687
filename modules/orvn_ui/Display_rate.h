#pragma once

// A window redraws at its display's refresh rate. A display that names none (a virtual
// framebuffer, or an X server without a window manager) would get the window system's
// fallback of 100 frames a second, each a wake-up of two threads with nothing to draw most of
// the time: such displays are given the rate of a usual desktop monitor instead. Call before
// a window opens; a window keeps the rate its display had when it opened or last moved.
void rate_unrated_displays();

constexpr double unrated_display_hz = 60.0;
