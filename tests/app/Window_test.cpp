#include <gtest/gtest.h>

#include "UI/ScalingWrapper.h"
#include "UI/Status_line.h"
#include "UI/Window_bounds.h"

using juce::Rectangle;

TEST (window_bounds, stored_text_gives_bounds_no_smaller_than_the_window_limits)
{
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
    values.preset = "Show {cpu}";
    values.dropouts = 3;
    values.timecode = "01:02:03:04";
    values.addresses = "10.0.0.2, 192.168.1.7";
    values.cpu = 0.257;
    EXPECT_EQ (make_status_line (values),
               "ORVN | PRESET: Show {cpu} ; XRuns: 3 | TC: 01:02:03:04 | IPs: 10.0.0.2, 192.168.1.7 | CPU: 25%");

    values.preset = "* CURRENT *";
    values.addresses = "";
    values.cpu = 7.0;
    values.has_device = false;
    EXPECT_EQ (make_status_line (values),
               "ORVN | PRESET: * CURRENT * ; XRuns: 3 | TC: 01:02:03:04 | IPs:  | CPU: 100% | NO AUDIO DEVICE");

    values.cpu = std::nan ("");
    values.has_device = true;
    EXPECT_TRUE (make_status_line (values).endsWith ("| CPU: 0%"));
}

TEST (ipv4_address_list, leaves_out_loopback_and_ipv6)
{
    const auto list = ipv4_address_list();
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
    const Case cases[] = {
        {700, 450, 1400, 900, 0.5f},
        {2000, 950, 2000, 950, 1.0f},
        {1050, 800, 1400, 1067, 0.75f},
    };
    for (const auto& c : cases)
    {
        auto main = std::make_unique<juce::Component>();
        main->setSize (1050, 800);
        auto* inner = main.get();
        ScalingWrapper wrapper (std::move (main));
        wrapper.setSize (c.width, c.height);
        EXPECT_EQ (inner->getWidth(), c.laid_out_width) << c.width << "x" << c.height;
        EXPECT_EQ (inner->getHeight(), c.laid_out_height) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ (inner->getTransform().mat00, c.scale);
        EXPECT_FLOAT_EQ (inner->getTransform().mat11, c.scale);
    }
}
