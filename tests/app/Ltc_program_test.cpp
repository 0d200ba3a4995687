// ORVN chasing timecode as a studio feeds it: the program under a JACK server of the test's
// own (dummy backend, in the private namespace in_private_network.sh makes), a JACK client
// playing 25 fps LTC into its first input, and a remote's OSC client choosing that input.
// What the remote reads back and the window's title follow the timecode.
#include <optional>
#include <regex>

#include "Ltc_program.h"

namespace ltc_program
{
namespace
{
    const std::regex title_timecode (R"(\| TC: (\d\d):(\d\d):(\d\d):(\d\d) \|)");

    std::optional<orvn::Timecode> timecode_in_title (const std::string& text)
    {
        std::smatch match;
        if (!std::regex_search (text, match, title_timecode))
            return std::nullopt;
        const auto field = [&] (int i) { return static_cast<uint8_t> (std::stoi (match[i].str())); };
        return orvn::Timecode{field (1), field (2), field (3), field (4)};
    }
} // namespace

TEST_F (Ltc_program, ltc_on_the_first_input_is_read_back_over_osc_and_shown_in_the_title_once_that_input_is_chosen)
{
    start_jack();
    start_program();
    std::string id;
    ASSERT_TRUE (eventually ([&] { return window_title (id = main_window()).starts_with ("ORVN | "); }, 30s));
    ASSERT_TRUE (eventually ([&] { return !window_title (id).ends_with (" | NO AUDIO DEVICE"); }, 30s))
        << window_title (id);
    ASSERT_TRUE (eventually ([&] { return port_exists ("ORVN:in_1"); }, 30s));

    start_generator ("25", "10:00:00:00");
    ASSERT_TRUE (eventually (
        [&] { return contents_of (juce::File (log_of ("ltc"))).find ("ready: ltc:out") != std::string::npos; }, 30s));
    int status = -1;
    run_command ({"jack_connect", "-s", jack_server, "ltc:out", "ORVN:in_1"}, &status);
    ASSERT_EQ (status, 0);

    orvn::ORVNOSCClient client;
    Player_states states;
    client.addListener (&states);
    client.connect ("127.0.0.1", orvn::ORVNOSCClient::default_port);

    // No input is chosen yet: the timecode stays where it was, whatever plays.
    ASSERT_TRUE (pumping_until (
        [&]
        {
            client.requestPlayerState();
            return states.latest.has_value();
        },
        30s));
    EXPECT_EQ (states.latest->ltcChannel, 0);
    EXPECT_LT (states.latest->timecode.hours, 10);

    // Chosen again until the reply says so: a datagram may be dropped on a loaded machine.
    const auto chasing = [&]
    {
        client.player.setLTCSyncChannel (1);
        client.requestPlayerState();
        const auto& state = states.latest;
        return state->ltcChannel == 1 && state->timecode.hours == 10 && std::abs (state->frameRate - 25.0f) < 0.01f &&
               std::abs (state->speed - 1.0f) < 0.01f;
    };
    ASSERT_TRUE (pumping_until (chasing, 30s))
        << "channel " << states.latest->ltcChannel << ", " << states.latest->timecode.toString() << " @"
        << states.latest->frameRate << " x" << states.latest->speed;
    const auto first = states.latest->timecode;
    EXPECT_EQ (first.minutes, 0);
    EXPECT_LT (first.frames, 25);

    // It advances, and the rate and speed hold while it does.
    ASSERT_TRUE (
        pumping_until ([&] { return chasing() && frames_of (states.latest->timecode) >= frames_of (first) + 25; }, 30s))
        << first.toString() << " then " << states.latest->timecode.toString();

    // The title shows the same timecode, and it advances there too.
    std::optional<orvn::Timecode> shown;
    ASSERT_TRUE (eventually (
        [&]
        {
            shown = timecode_in_title (window_title (id));
            return shown.has_value() && shown->hours == 10 && frames_of (*shown) >= frames_of (first);
        },
        30s))
        << window_title (id);
    if (const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
        run_command ({"import", "-window", "root", std::string (folder) + "/main-window-ltc-chase.png"});
    const auto shown_first = *shown;
    ASSERT_TRUE (eventually (
        [&]
        {
            shown = timecode_in_title (window_title (id));
            return shown.has_value() && frames_of (*shown) > frames_of (shown_first);
        },
        30s))
        << window_title (id);
    client.removeListener (&states);
}
} // namespace ltc_program
