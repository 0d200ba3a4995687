#pragma once

#include <string>
#include <vector>

// The X windows of programs under test, read through xdotool.
namespace orvn_test
{
struct Window_geometry
{
    int x = -1, y = -1, width = 0, height = 0;
};

// Mapped windows are those on screen: a window a program is about to replace may be unmapped
// but still found by its title.
enum class Which_windows
{
    any,
    mapped
};

// Windows whose title matches the pattern (a regular expression), oldest first.
std::vector<std::string> find_windows (const std::string& title_pattern, Which_windows which = Which_windows::any);

// The newest of them, or empty.
std::string newest_window (const std::string& title_pattern, Which_windows which = Which_windows::any);

std::string window_title (const std::string& window_id);

// Where the window is on the screen and its size; a width of 0 when it is gone.
Window_geometry window_geometry (const std::string& window_id);

// The screen's size (x and y stay -1).
Window_geometry screen_size();
} // namespace orvn_test
