/*
 * Each query runs xdotool as a child process and parses the text it prints, so answers are a
 * snapshot and callers poll for changes. Window ids stay the strings xdotool printed, passed back
 * unchanged to ask for a title or geometry.
 */
#include "Desktop_windows.h"

#include <cstdlib>
#include <sstream>

#include "Child_process.h"

namespace orvn_test
{
std::vector<std::string> find_windows (const std::string& title_pattern, Which_windows which)
{
    std::vector<std::string> command{"xdotool", "search"};
    if (which == Which_windows::mapped)
        command.push_back ("--onlyvisible");
    command.insert (command.end(), {"--name", title_pattern});
    std::istringstream ids (run_command (command));
    std::vector<std::string> found;
    // Ids are split at whitespace, so no output gives an empty list.
    for (std::string id; ids >> id;)
        found.push_back (id);
    return found;
}

std::string newest_window (const std::string& title_pattern, Which_windows which)
{
    const auto found = find_windows (title_pattern, which);
    // Relies on find_windows keeping xdotool's order, newest last.
    return found.empty() ? std::string() : found.back();
}

std::string window_title (const std::string& window_id)
{
    auto text = run_command ({"xdotool", "getwindowname", window_id});
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

Window_geometry window_geometry (const std::string& window_id)
{
    // Starts as a failure, so only a reported 0 lets the output be parsed.
    int status = -1;
    std::istringstream lines (run_command ({"xdotool", "getwindowgeometry", "--shell", window_id}, &status));
    Window_geometry result;
    if (status != 0)
        return result;
    for (std::string line; std::getline (lines, line);)
    {
        const auto equals = line.find ('=');
        if (equals == std::string::npos)
            continue;
        const auto name = line.substr (0, equals);
        // "WIDTH=800" splits into "WIDTH" and 800; keys not matched below are ignored.
        const auto value = std::atoi (line.c_str() + equals + 1);
        if (name == "X")
            result.x = value;
        else if (name == "Y")
            result.y = value;
        else if (name == "WIDTH")
            result.width = value;
        else if (name == "HEIGHT")
            result.height = value;
    }
    return result;
}

Window_geometry screen_size()
{
    std::istringstream size (run_command ({"xdotool", "getdisplaygeometry"}));
    Window_geometry result;
    // Expects two numbers, as in "1920 1080"; with no output both stay 0.
    size >> result.width >> result.height;
    return result;
}
} // namespace orvn_test
