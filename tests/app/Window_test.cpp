/*
 * Checks the calculations behind the main window: reading and placing its stored bounds, composing
 * and shortening the status line in its title, listing addresses and scaling its content. The
 * largest test fits a title using a text measure, then draws that title into an off-screen image
 * and inspects the pixels, so measuring and drawing have to agree. That test makes its own
 * look-and-feel the default and must clear it again before the object goes out of scope.
 */
#include <iostream>

#include <gtest/gtest.h>

#include "UI/ScalingWrapper.h"
#include "UI/Status_line.h"
#include "UI/Status_line_fit.h"
#include "UI/Window_bounds.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

using juce::Rectangle;

TEST (window_bounds, stored_text_gives_bounds_no_smaller_than_the_window_limits)
{
    // Commas, semicolons, tabs and line ends separate numbers as spaces do, and a fifth number is
    // ignored. A size of 1 by 1 rises to 400 by 400, which is also what a text with only a
    // position gets. A word among the numbers, or one too large for an int, voids the whole text
    // instead of giving partial bounds.
    const std::pair<const char*, std::optional<Rectangle<int>>> cases[] = {
        {"10 20 800 600", Rectangle<int> (10, 20, 800, 600)},
        {"10,20;800\t600\r\n", Rectangle<int> (10, 20, 800, 600)},
        {"-50 -60 1000 900 7", Rectangle<int> (-50, -60, 1000, 900)},
        {"10 10 1 1", Rectangle<int> (10, 10, 400, 400)},
        {"10 20", Rectangle<int> (10, 20, 400, 400)},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"10 20 wide 600", std::nullopt},
        {"10 20 99999999999 600", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (window_bounds::parse (text), expected) << '"' << text << '"';
}

TEST (window_bounds, bounds_move_into_the_display_they_overlap_most_or_the_last_one)
{
    // Each entry pairs a display's full area with its user area: the first loses 30 pixels at the
    // top, the second 24 at the bottom. In the first case below the window's right edge would be
    // 3800, past 3200, so x becomes 3200 - 800 = 2400 and y becomes 1000 - 600 = 400.
    const std::vector<window_bounds::Display_area> displays = {
        {{0, 0, 1920, 1080}, {0, 30, 1920, 1050}},
        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}},
    };
    // Mostly on the second display: moved inside its user area.
    EXPECT_EQ (window_bounds::fit_to_displays ({3000, 500, 800, 600}, displays), Rectangle<int> (2400, 400, 800, 600));
    // On no display (one that is gone): the last display, shrunk to fit.
    EXPECT_EQ (window_bounds::fit_to_displays ({9000, 9000, 2000, 2000}, displays),
               Rectangle<int> (1920, 0, 1280, 1000));
    // Inside the first: unchanged except for the menu bar's strip.
    EXPECT_EQ (window_bounds::fit_to_displays ({100, 0, 1050, 850}, displays), Rectangle<int> (100, 30, 1050, 850));
}

TEST (make_status_line, fills_the_title_and_puts_the_preset_name_in_last)
{
    Status_values values;
    // A preset name may itself look like a placeholder. It has to come out literally, which works
    // only if nothing is substituted after the name goes in.
    values.preset = "Show {cpu}";
    values.dropouts = 3;
    values.timecode = "01:02:03:04";
    values.addresses = "10.0.0.2, 192.168.1.7";
    // The percentage is cut, not rounded: 0.257 gives 25%, not 26%.
    values.cpu = 0.257;
    EXPECT_EQ (make_status_line (values),
               "ORVN | PRESET: Show {cpu} ; XRuns: 3 | TC: 01:02:03:04 | IPs: 10.0.0.2, 192.168.1.7 | CPU: 25%");

    values.preset = "* CURRENT *";
    values.addresses = "";
    // A load above 1 is capped, so 7.0 shows as 100%. The empty address list keeps its label and
    // separators.
    values.cpu = 7.0;
    values.has_device = false;
    EXPECT_EQ (make_status_line (values),
               "ORVN | PRESET: * CURRENT * ; XRuns: 3 | TC: 01:02:03:04 | IPs:  | CPU: 100% | NO AUDIO DEVICE");

    // NaN has no integer value to convert to, so it has to be caught before the conversion and
    // shown as 0%.
    values.cpu = std::nan ("");
    values.has_device = true;
    EXPECT_TRUE (make_status_line (values).endsWith ("| CPU: 0%"));
}

// The title bar as the main window's look-and-feel draws it, for a window `width` wide.
juce::Image draw_title_bar (const juce::String& title, int width, int height, OrvnAirLookAndFeel& theme)
{
    // No title bar buttons and no desktop window: only the text and the background end up in the
    // image.
    juce::DocumentWindow window (title, juce::Colours::black, 0, false);
    window.setSize (width, 400);
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    theme.drawDocumentWindowTitleBar (window, g, width, height, 0, 0, nullptr, false);
    return image;
}

// The widest run of columns without text between the first and the last column with text.
int widest_empty_run (const juce::Image& image)
{
    // The top right pixel stands for the background, so the title must not reach that corner.
    const auto background = image.getPixelAt (image.getWidth() - 1, 0);
    std::vector<bool> text (static_cast<std::size_t> (image.getWidth()));
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight() && !text[static_cast<std::size_t> (x)]; ++y)
            text[static_cast<std::size_t> (x)] = image.getPixelAt (x, y) != background;
    const auto first = std::find (text.begin(), text.end(), true);
    // The base of the reverse iterator is one past the last text column. With no text at all,
    // first is the end and last the beginning, so the loop is skipped and the result is 0.
    const auto last = std::find (text.rbegin(), text.rend(), true).base();
    int widest = 0, run = 0;
    for (auto column = first; column < last; ++column)
    {
        run = *column ? 0 : run + 1;
        widest = std::max (widest, run);
    }
    return widest;
}

TEST (fit_status_line, keeps_a_gap_shortens_the_preset_then_the_addresses_and_keeps_xruns_and_cpu_whole)
{
    OrvnAirLookAndFeel theme (juce::Colour (0xff4c7aa8));
    juce::LookAndFeel::setDefaultLookAndFeel (&theme);
    // Typefaces cached under an earlier look-and-feel would otherwise be used for measuring and
    // drawing here.
    juce::Typeface::clearTypefaceCache();
    constexpr int height = 50;
    const auto measure = [] (const juce::String& part) { return title_text_width (part, height); };
    const juce::String presets[] = {
        "", "Show Stage 2", juce::String::repeatedString ("Long preset name ", 5).trimEnd()};
    const juce::String address_lists[] = {"192.168.1.17", "192.168.1.17, 10.20.30.40, 172.16.254.100"};

    for (const int width : {400, 700, 1050, 1400})
        for (const auto& preset : presets)
            for (const auto& addresses : address_lists)
            {
                Status_values values;
                values.preset = preset;
                values.dropouts = 23;
                values.timecode = "01:02:03:04";
                values.addresses = addresses;
                values.cpu = 0.25;
                // The width left for text: 225 for a 400 pixel window and 1225 for a 1400 pixel
                // one, at a bar height of 50.
                const auto room = static_cast<float> (width - 3 * height - 25);
                const auto title = fit_status_line (values, room, height, measure);
                // The semicolon divides the title into a left part, with the preset, and a right
                // part, with the status fields. Neither the presets nor the addresses used here
                // contain one.
                const auto left = title.upToFirstOccurrenceOf (";", false, false).trim();
                const auto right = title.fromFirstOccurrenceOf (";", false, false).trim();
                const auto context = juce::String (width) + " px, preset of " + juce::String (preset.length()) + ", " +
                                     addresses + ": " + title;
                std::cout << context << std::endl;

                EXPECT_TRUE (right.startsWith ("XRuns: 23 | ")) << context;
                EXPECT_TRUE (right.endsWith (" | CPU: 25%")) << context;
                if (left.isNotEmpty())
                {
                    // The gap between the parts must be at least one bar height. When the left
                    // part has been dropped there is no gap to check.
                    EXPECT_LE (measure (left) + height + measure (right), room) << context;
                    // As drawn: the gap is there between the parts.
                    EXPECT_GE (widest_empty_run (draw_title_bar (title, width, height, theme)), height - 2) << context;
                }

                // The preset name gives way first, then the addresses; once fields have
                // gone, the name takes back the room they leave.
                const bool addressesShortened = right.contains ("IPs: ") && !right.contains ("IPs: " + addresses);
                // The empty preset has nothing to shorten, so only names longer than the ellipsis
                // itself are held to this.
                if (addressesShortened && preset.length() > 3)
                {
                    EXPECT_TRUE (left.endsWith ("PRESET: ...")) << context;
                }
                if (!right.contains ("IPs: ") && preset.length() > 3)
                {
                    EXPECT_NE (left, "ORVN | PRESET: ...") << context;
                }
                if (width == 400)
                {
                    EXPECT_EQ (title, " ; XRuns: 23 | CPU: 25%") << context;
                }
                // Twelve characters is the length of "Show Stage 2"; the 84 characters of the long
                // name are left out of this check.
                if (width == 1400 && preset.length() <= 12)
                {
                    EXPECT_EQ (title, make_status_line (values)) << context;
                }
            }

    // Room enough: the whole status line, as it was.
    Status_values values;
    values.preset = "DEFAULT";
    values.timecode = "00:00:00:00";
    values.addresses = "192.168.1.17";
    EXPECT_EQ (fit_status_line (values, 10000.0f, height, measure), make_status_line (values));
    // The default is held by pointer, and theme is destroyed when this test returns.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (ipv4_address_list, leaves_out_loopback_and_ipv6)
{
    const auto list = ipv4_address_list();
    // A machine without a network gives an empty list, which passes too.
    EXPECT_FALSE (list.contains ("127.0.0.1"));
    EXPECT_FALSE (list.contains (":"));
}

TEST (ScalingWrapper, lays_out_at_1400_by_900_or_more_and_scales_down_to_fit)
{
    struct Case
    {
        int width, height;
        int laid_out_width, laid_out_height;
        float scale;
    };
    // The scale is the smaller of width / 1400 and height / 900, and at most 1. For 1050 by 800
    // that is 0.75 against 0.89, so 0.75 wins and the height laid out is 800 / 0.75, rounded to
    // 1067.
    const Case cases[] = {
        {700, 450, 1400, 900, 0.5f},
        {2000, 950, 2000, 950, 1.0f},
        {1050, 800, 1400, 1067, 0.75f},
    };
    for (const auto& c : cases)
    {
        auto main = std::make_unique<juce::Component>();
        main->setSize (1050, 800);
        // The wrapper takes ownership on the next line, so the pointer is kept here and read only
        // while the wrapper lives.
        auto* inner = main.get();
        ScalingWrapper wrapper (std::move (main));
        wrapper.setSize (c.width, c.height);
        EXPECT_EQ (inner->getWidth(), c.laid_out_width) << c.width << "x" << c.height;
        EXPECT_EQ (inner->getHeight(), c.laid_out_height) << c.width << "x" << c.height;
        // Equal horizontal and vertical factors keep the content's proportions.
        EXPECT_FLOAT_EQ (inner->getTransform().mat00, c.scale);
        EXPECT_FLOAT_EQ (inner->getTransform().mat11, c.scale);
    }
}
