// The remote's window as a user sees it: its colours and title bar read from screenshots, its
// command line, and the PRESETS grid beside a real ORVN.
#include <csignal>
#include <cstdlib>

#include "Remote_program_fixture.h"

using namespace std::chrono_literals;
using orvn_test::eventually;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::Which_windows;
using orvn_test::Window_geometry;
using orvn_test::window_geometry;
using remote_program_test::orvn_window;
using remote_program_test::read_file;
using remote_program_test::Remote_program_test;
using remote_program_test::remote_window;

namespace
{
constexpr juce::uint32 background = 0xff252525;
constexpr juce::uint32 title_bar = 0xff2b2b2b;
constexpr juce::uint32 presets_accent = 0xff2bc27c;
// The current preset's button is white with its name in this dark grey; the others are in
// the page's colour with white names.
constexpr juce::uint32 current_text = 0xff242424;

double share_of_row (const juce::Image& image, int y, juce::uint32 colour)
{
    int count = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        count += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
    return count / (double)image.getWidth();
}

// The window's rows by what most of each shows: where the title bar's colour is the
// majority, and how much of the rest is the background colour.
struct Window_rows
{
    int first_title_row = -1, title_rows = 0;
    bool title_rows_together = true;
    double frame_share = 0.0, body_share = 0.0;
};

Window_rows rows_of (const juce::Image& image)
{
    Window_rows rows;
    int last_title_row = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (share_of_row (image, y, title_bar) > 0.5)
        {
            if (rows.first_title_row < 0)
                rows.first_title_row = y;
            rows.title_rows_together = rows.title_rows_together && (last_title_row < 0 || last_title_row == y - 1);
            last_title_row = y;
            ++rows.title_rows;
        }
    rows.frame_share = share_of_row (image, 0, background);
    double body = 0.0;
    for (int y = last_title_row + 1; y < image.getHeight(); ++y)
        body += share_of_row (image, y, background);
    rows.body_share = body / std::max (1, image.getHeight() - last_title_row - 1);
    return rows;
}

std::ostream& operator<< (std::ostream& out, const Window_rows& rows)
{
    return out << "title rows " << rows.title_rows << " from " << rows.first_title_row
               << (rows.title_rows_together ? "" : " (apart)") << ", frame " << rows.frame_share << ", body "
               << rows.body_share;
}

int count_of (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 colour)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
    return count;
}

// The first button-sized block of one colour right of the tab strip and its frame, in reading order, as
// far as its colour goes right and down from its top-left corner; empty when there is none.
juce::Rectangle<int> block_of (const juce::Image& image, juce::uint32 colour)
{
    const auto is = [&] (int x, int y) { return image.getPixelAt (x, y).getARGB() == colour; };
    const auto block = [&] (int x, int y)
    {
        for (int dy = 0; dy <= 40; dy += 10)
            for (int dx = 0; dx <= 40; dx += 10)
                if (!is (x + dx, y + dy))
                    return false;
        return true;
    };
    for (int y = 60; y < image.getHeight() - 50; ++y)
        for (int x = 60; x < image.getWidth() - 100; ++x)
            if (block (x, y))
            {
                // Along its top and left edges, clear of the centred name.
                int right = x, bottom = y;
                while (right < image.getWidth() && is (right, y + 2))
                    ++right;
                while (bottom < image.getHeight() && is (x + 2, bottom))
                    ++bottom;
                return {x, y, right - x, bottom - y};
            }
    return {};
}
} // namespace

TEST_F (Remote_program_test, the_window_has_its_own_fifty_pixel_title_bar_over_a_body_of_the_background_colour)
{
    start_remote ("remote");
    std::string id;
    ASSERT_TRUE (eventually ([&] { return !(id = newest_window (remote_window, Which_windows::mapped)).empty(); }, 30s))
        << output ("remote");
    // Drawn in full once the title band is the only one and the body is mostly background.
    Window_rows rows;
    EXPECT_TRUE (eventually (
        [&]
        {
            const auto image = window_image (id);
            if (!image.isValid())
                return false;
            rows = rows_of (image);
            return rows.title_rows == 50 && rows.title_rows_together && rows.first_title_row <= 1 &&
                   rows.frame_share > 0.9 && rows.body_share > 0.5;
        },
        30s))
        << rows;
    screenshot (id, "remote-window.png");
}

TEST_F (Remote_program_test, its_command_line_is_ignored_and_it_starts_as_without_one)
{
    const auto remote_folder = home.getFile().getChildFile (".config/ORVNRemote");
    struct Started
    {
        Window_geometry placed;
        std::map<std::string, std::string> stored, stored_at_exit;
    };
    // Each from a fresh store; what the window shows once it is in its place.
    const auto start_with = [&] (const std::string& name, const std::vector<std::string>& arguments)
    {
        Started started;
        remote_folder.deleteRecursively();
        auto& remote = start (ORVN_REMOTE_PROGRAM, name, {}, arguments);
        std::string id;
        EXPECT_TRUE (
            eventually ([&] { return !(id = newest_window (remote_window, Which_windows::mapped)).empty(); }, 30s))
            << output (name);
        if (id.empty())
            return started;
        eventually (
            [&]
            {
                started.placed = window_geometry (id);
                return started.placed.width >= 1480 && started.placed.height >= 860 && started.placed.x > 0;
            },
            30s);
        started.stored = stored_by_the_window();
        remote.send_signal (SIGINT);
        EXPECT_EQ (remote.wait_for_exit (15s), 0) << name << "\n" << output (name);
        started.stored_at_exit = stored_by_the_window();
        return started;
    };

    const auto plain = start_with ("plain", {});
    ASSERT_EQ (plain.stored, (std::map<std::string, std::string>{{"host", "127.0.0.1"}}));
    const std::vector<std::vector<std::string>> command_lines{
        {"--foo", "bar"}, {"--help"}, {"--settings-subfolder=show-a"}, {"127.0.0.2"}};
    for (size_t i = 0; i < command_lines.size(); ++i)
    {
        const auto& arguments = command_lines[i];
        const auto name = "with-arguments-" + std::to_string (i);
        SCOPED_TRACE (arguments.front());
        const auto started = start_with (name, arguments);
        EXPECT_EQ (started.placed.x, plain.placed.x);
        EXPECT_EQ (started.placed.y, plain.placed.y);
        EXPECT_EQ (started.placed.width, plain.placed.width);
        EXPECT_EQ (started.placed.height, plain.placed.height);
        EXPECT_EQ (started.stored, plain.stored) << "the stored host, not one from the command line";
        EXPECT_EQ (started.stored_at_exit, plain.stored_at_exit);
        EXPECT_EQ (output (name).find (arguments.front()), std::string::npos) << output (name);
        EXPECT_FALSE (remote_folder.getChildFile ("show-a").exists());
    }
}

TEST_F (Remote_program_test, beside_orvn_the_presets_grid_shows_the_current_preset_in_white_and_the_others_in_green)
{
    store ("<PROPERTIES><VALUE name=\"main_window_active_tab\" val=\"0\"/></PROPERTIES>");
    start (ORVN_PROGRAM, "orvn");
    ASSERT_TRUE (eventually ([&] { return !newest_window (orvn_window, Which_windows::mapped).empty(); }, 60s))
        << output ("orvn");
    const auto presets = home.getFile().getChildFile (".config/ORVN/Presets");
    ASSERT_TRUE (eventually ([&] { return presets.getChildFile ("DEFAULT.ORVNSettings").existsAsFile(); }, 30s));
    ASSERT_TRUE (presets.getChildFile ("DEFAULT.ORVNSettings").copyFileTo (presets.getChildFile ("Live.ORVNSettings")));

    start_remote ("remote");
    std::string id;
    ASSERT_TRUE (eventually (
        [&] { return !(id = newest_window (remote_window, Which_windows::mapped)).empty() && lamp_lit (id) == true; },
        45s))
        << output ("remote");

    // DEFAULT, ORVN's current preset, first and white with a dark name; Live beside it in the
    // page's colour with a white name.
    juce::Rectangle<int> current, other;
    int current_name = 0, other_name = 0;
    EXPECT_TRUE (eventually (
        [&]
        {
            // A button under the pointer is drawn lighter.
            run_command ({"xdotool", "mousemove", "0", "0"});
            const auto image = window_image (id);
            if (!image.isValid())
                return false;
            current = block_of (image, 0xffffffff);
            other = block_of (image, presets_accent);
            current_name = count_of (image, current, current_text);
            other_name = count_of (image, other, 0xffffffff);
            return current.getWidth() > 100 && current.getHeight() > 50 && other.getY() == current.getY() &&
                   other.getX() > current.getRight() && std::abs (other.getWidth() - current.getWidth()) <= 2 &&
                   current_name > 20 && other_name > 20;
        },
        30s))
        << "current " << current.toString() << " with " << current_name << " name pixels, other " << other.toString()
        << " with " << other_name;
    screenshot (id, "remote-presets-current.png");
}
