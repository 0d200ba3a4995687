/*
 * Drives the remote's player page against a fake renderer: states are built as OSC replies, sent
 * over a socket or handed straight to the page, and the commands the page sends back are read from
 * what the fake recorded. The fixture joins the two directions: one helper sends a state and waits
 * until the page has heard it, another waits for commands and empties the record. A shown page
 * asks for its state continually and disables itself after about a second of silence, so longer
 * tests keep a timer answering. The tests cover texts, enabled controls, commands, scrubbing,
 * sorting, layout, drawing and teardown.
 */
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

#include "Player/PlayerComponent.h"
#include "Player/Player_time.h"
#include "Player/ScaledPlayerComponent.h"
#include "Remote_fixture.h"
#include "common/Window_click.h"
#include "orvn_osc_client/OSCReplyParser.h"

namespace
{
using namespace remote_test;
using orvn::remote::PlayerComponent;
using orvn::remote::PlaylistListboxModel;
using orvn::remote::ScaledPlayerComponent;

// Used for replies the client refuses, which tests therefore hand to the page directly, and for
// gains that have no decibel value.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// One playlist row as the fake renderer sends it. Tests fill it by position, such as the name,
// gain, two flags, duration and two channel counts, so the order of the fields matters here. The
// defaults give a 60 second stereo take with no automation.
struct Entry
{
    juce::String name = "take";
    float gain = 1.0f;
    bool directOut = false;
    bool automation = false;
    float duration = 60.0f;
    int audio = 2;
    int automationChannels = 2;
    orvn::Timecode start{};
};

// The defaults describe a stopped player at the start of one 60 second row, with nothing that
// would disable the page's controls. A test changes just the fields it is about.
struct State
{
    float position = 0;
    bool playing = false, random = false, repeat = false;
    float speed = 1.0f;
    int index = 0;
    bool chase = false;
    int ltcChannel = 0, inputs = 8;
    float rate = 25.0f;
    orvn::Timecode timecode{1, 0, 0, 0};
    std::vector<Entry> entries{Entry{}};
};

// The reply has no field names, so the order is the format: eleven values, the timecode, then
// seven values and a start time per entry. The index is written as given, even when it names no
// row, while the count comes from the entries and so agrees with what follows.
juce::OSCMessage reply_of (const State& s)
{
    juce::OSCMessage m ("/orvn/player_state");
    m.addFloat32 (s.position);
    m.addInt32 (s.playing);
    m.addInt32 (s.random);
    m.addInt32 (s.repeat);
    m.addFloat32 (s.speed);
    m.addInt32 (s.index);
    m.addInt32 (s.chase);
    m.addInt32 (s.ltcChannel);
    m.addInt32 (s.inputs);
    m.addFloat32 (s.rate);
    m.addInt32 ((int)s.entries.size());
    s.timecode.toOSC (m);
    for (const auto& e : s.entries)
    {
        m.addString (e.name);
        m.addFloat32 (e.gain);
        m.addInt32 (e.directOut);
        m.addInt32 (e.automation);
        m.addFloat32 (e.duration);
        m.addInt32 (e.audio);
        m.addInt32 (e.automationChannels);
        e.start.toOSC (m);
    }
    return m;
}

// What the fake recorded, one line per message: address and arguments.
juce::String describe (const juce::OSCMessage& m)
{
    auto line = m.getAddressPattern().toString();
    for (const auto& a : m)
        line << " " << (a.isInt32() ? juce::String (a.getInt32()) : juce::String (a.getFloat32(), 2));
    return line;
}

class PlayerComponent_test : public Remote_fixture
{
protected:
    void SetUp() override
    {
        Remote_fixture::SetUp();
        client.connect ("127.0.0.1", 1528);
        // Set before the size so that the first layout already runs with the fixture's look. The
        // layout test's bounds are those of this size.
        player.setLookAndFeel (&lookAndFeel);
        player.setSize (1480, 860);
    }

    void TearDown() override
    {
        // Stopped first, so that no answer is sent while the fixture is being taken apart. The
        // page then lets go of the look and feel, which JUCE wants no component to use once it is
        // destroyed.
        answering.stopTimer();
        player.setLookAndFeel (nullptr);
    }

    // Puts the page in a window of its own, after which isShowing() is true. That starts the
    // page's polling and also makes the helper below wait for it to be enabled.
    void show()
    {
        player.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        player.setVisible (true);
    }

    // Sends a state and waits until the page has it.
    void apply (const State& s)
    {
        // Remembered before it is sent, so that a poll answered by the timer in the meantime
        // repeats this state and not the one before.
        answering.last = s;
        // Read before sending: read afterwards, the count could already include this reply, and
        // the wait would hang until it timed out.
        const auto before = applied;
        renderer.reply (client.getLocalPort(), reply_of (s));
        ASSERT_TRUE (pump_until ([&] { return applied > before; }));
        // A shown page enables itself at its next poll, which a loaded machine can hold back
        // past the second after which the state counts as old: it is sent again until then.
        if (player.isShowing())
        {
            auto sent = juce::Time::getMillisecondCounter();
            ASSERT_TRUE (pump_until (
                [&]
                {
                    // The subtraction is unsigned and so survives the counter wrapping round. A
                    // repeat raises the count as well, which is why a test may compare exact
                    // counts only while its page is hidden.
                    if (!player.isEnabled() && juce::Time::getMillisecondCounter() - sent > 200)
                    {
                        renderer.reply (client.getLocalPort(), reply_of (s));
                        sent = juce::Time::getMillisecondCounter();
                    }
                    return player.isEnabled();
                }));
        }
    }

    // Every command recorded since the last call, requests for the state left out.
    std::vector<juce::String> commands (size_t at_least)
    {
        // The result is dropped on purpose: after three seconds the caller gets whatever came, and
        // its comparison shows what is missing. With 0 the condition holds after the first drain,
        // so a test that expects silence must pump for a while beforehand.
        pump_until (
            [&]
            {
                renderer.drain();
                return count_commands() >= at_least;
            },
            3000);
        std::vector<juce::String> lines;
        for (const auto& m : renderer.received)
            if (m.getAddressPattern().toString() != "/orvn/get_player_state")
                lines.push_back (describe (m));
        // Clearing the record makes the next call start from nothing, so commands are never
        // reported twice. Order of arrival is kept in the lines.
        renderer.reset();
        return lines;
    }

    size_t count_commands()
    {
        // Adds the comparison itself, true counting as 1, and leaves out the same polls that the
        // caller filters out.
        size_t n = 0;
        for (const auto& m : renderer.received)
            n += m.getAddressPattern().toString() != "/orvn/get_player_state";
        return n;
    }

    // Counts the states the client passes on to its listeners. A reply the client refuses does not
    // move it, which is how a test can tell the two apart.
    struct Counter : orvn::ORVNOSCClient::Listener
    {
        explicit Counter (int& n) : n (n) {}
        void playerStateReceived (const orvn::PlayerState&) override { ++n; }
        int& n;
    };

    // Answers the page's requests for the state with the state applied last, as a renderer
    // does: a page that hears nothing for a second disables itself (and takes no click or
    // focus), which a loaded machine reaches between a test's steps. Off until started.
    struct Answering : juce::Timer
    {
        explicit Answering (PlayerComponent_test& test_) : test (test_) {}
        void timerCallback() override
        {
            const auto asked = test.renderer.count ("/orvn/get_player_state");
            // Compared for difference and not for growth, as clearing the record sets the count
            // back. However many polls came since the last tick, one reply answers them; before a
            // state has been applied there is none to send.
            if (asked != answered && last)
                test.renderer.reply (test.client.getLocalPort(), reply_of (*last));
            // Updated even when nothing was sent, so polls from before the first applied state are
            // not answered late.
            answered = asked;
        }
        PlayerComponent_test& test;
        std::optional<State> last;
        int answered = 0;
    } answering{*this};

    // A tick of 20 ms is shorter than the page's 40 ms between polls, so an answer follows soon
    // after a request.
    void keep_answering() { answering.startTimer (20); }

    int applied = 0;
    // Registered before the page: listeners hear from the last registered, so the page has
    // the state by the time the count moves.
    Counter counter{applied};
    // The comma runs the registration as part of member initialisation, and the flag itself is
    // always true. Members are initialised in the order they are declared, so this line has to
    // stay between the counter and the page.
    bool registered = (client.addListener (&counter), true);
    PlayerComponent player{client};
};

// Decibels are 20 times the base 10 logarithm of the gain: 0.5 gives -6.02 and 2 gives 6.02. Zero
// and negative gains have no such value; they and the non-finite ones share one text.
TEST (Player_time, a_gain_shows_in_decibels_with_two_decimals_and_none_as_minus_infinity)
{
    using orvn::remote::player_time::gainText;
    // The text is not plain ASCII, so its encoding is named; a juce::String made from a bare char
    // pointer expects ASCII.
    const juce::String minus_infinity (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    const std::pair<float, juce::String> cases[] = {{1.0f, "0.00"},
                                                    {0.5f, "-6.02"},
                                                    {0.0f, minus_infinity},
                                                    {-1.0f, minus_infinity},
                                                    {nan, minus_infinity},
                                                    {inf, minus_infinity},
                                                    {2.0f, "6.02"}};
    for (const auto& [gain, text] : cases)
        EXPECT_EQ (gainText (gain), text) << gain;
}

TEST_F (PlayerComponent_test, a_reply_sets_the_times_name_bar_timecode_and_ltc_controls)
{
    // The change is applied to a default state, so a case names just what differs. The last field
    // is the expected maximum of the position bar, whose minimum is 0 in all cases.
    struct Case
    {
        const char* what;
        std::function<void (State&)> change;
        const char* elapsed;
        const char* remaining;
        double barEnd;
    };
    // The last pair of digits is hundredths: 3725.5 s is 01:02:05:50, and 4000 - 3725.5 = 274.5 s
    // remain. At -10 the elapsed time stops at zero while 60 + 10 = 70 s remain. At 70 of 60 the
    // bar grows to 70. Without a usable length it still ends at 0.1, so its range is not empty.
    const Case cases[] = {
        {"an hour in",
         [] (State& s) { s.position = 3725.5f, s.entries[0].duration = 4000.0f; },
         "01:02:05:50",
         "00:04:34:50",
         4000.0},
        {"before the start", [] (State& s) { s.position = -10.0f; }, "00:00:00:00", "00:01:10:00", 60.0},
        {"past the end", [] (State& s) { s.position = 70.0f; }, "00:01:10:00", "00:00:00:00", 70.0},
        {"no length", [] (State& s) { s.entries[0].duration = 0.0f; }, "00:00:00:00", "00:00:00:00", 0.1},
        {"nan", [] (State& s) { s.position = nan, s.entries[0].duration = nan; }, "00:00:00:00", "00:00:00:00", 0.1},
        {"infinite",
         [] (State& s) { s.position = inf, s.entries[0].duration = -inf; },
         "00:00:00:00",
         "00:00:00:00",
         0.1},
    };
    for (const auto& c : cases)
    {
        State s;
        // Gives each case its own track name, so the name check below also proves that this case's
        // state arrived and not the one before.
        s.entries[0].name = c.what;
        c.change (s);
        // The client refuses numbers that are not finite; the page has a defence of its own.
        if (std::isfinite (s.position) && std::isfinite (s.entries[0].duration))
            apply (s);
        else
            player.playerStateReceived (*orvn::OSCReplyParser::parsePlayerState (reply_of (s)));
        EXPECT_EQ (player.getTimeLabel().getText(), c.elapsed) << c.what;
        EXPECT_EQ (player.getRemainingLabel().getText(), c.remaining) << c.what;
        EXPECT_EQ (player.getTrackNameLabel().getText(), c.what);
        EXPECT_EQ (player.getPositionSlider().getMinimum(), 0.0) << c.what;
        EXPECT_NEAR (player.getPositionSlider().getMaximum(), c.barEnd, 1.0e-6) << c.what;
    }

    State s;
    // With no inputs the channel slider is still expected to end at 1, leaving it a range; its
    // value 0 reads NONE.
    s.inputs = 0;
    s.speed = 1.0f;
    s.rate = 25.0f;
    apply (s);
    // The rate is shown with three decimals and the speed with one.
    EXPECT_EQ (player.getTimecodeLabel().getText(), "01:00:00:00@25.000 X 1.0");
    EXPECT_EQ (player.getLtcChannelSlider().getMaximum(), 1.0);
    EXPECT_EQ (player.getLtcChannelSlider().getTextFromValue (0), "NONE");
    EXPECT_EQ (player.getLtcChannelSlider().getTextFromValue (3), "3");

    s.rate = nan;
    s.speed = inf;
    s.inputs = 16;
    s.ltcChannel = 5;
    // Handed over directly, as the client would refuse it. Numbers that are not finite read as
    // zero, while the inputs and channel of the same state are still taken.
    player.playerStateReceived (*orvn::OSCReplyParser::parsePlayerState (reply_of (s)));
    EXPECT_EQ (player.getTimecodeLabel().getText(), "01:00:00:00@0.000 X 0.0");
    EXPECT_EQ (player.getLtcChannelSlider().getMaximum(), 16.0);
    EXPECT_EQ (player.getLtcChannelSlider().getValue(), 5.0);

    // From the renderer such a state never reaches the page: the next sound one does.
    const auto before = applied;
    renderer.reply (client.getLocalPort(), reply_of (s));
    s.rate = 30.0f;
    s.speed = 0.5f;
    s.ltcChannel = 2;
    apply (s);
    EXPECT_EQ (applied, before + 1);
    EXPECT_EQ (player.getTimecodeLabel().getText(), "01:00:00:00@30.000 X 0.5");
    EXPECT_EQ (player.getLtcChannelSlider().getValue(), 2.0);
}

// Two rows make 0 and 1 the valid indices; -1, 2 and 1000 are not. The position of 30 belongs to
// an item the page cannot show, so it keeps "two" at 12 seconds, while no row is marked as
// current.
TEST_F (PlayerComponent_test, a_current_index_outside_the_rows_leaves_name_times_and_bar_and_marks_no_row)
{
    State s;
    s.position = 12.0f;
    s.entries = {Entry{"one"}, Entry{"two"}};
    s.index = 1;
    apply (s);
    EXPECT_EQ (player.getModel().currentIndex, 1);
    for (int index : {-1, 2, 1000})
    {
        s.index = index;
        s.position = 30.0f;
        // Playing is set for one of the bad indices, to show that the play button follows the
        // renderer even when the current row is unknown.
        s.playing = index == 2;
        apply (s);
        EXPECT_EQ (player.getTrackNameLabel().getText(), "two") << index;
        EXPECT_EQ (player.getTimeLabel().getText(), "00:00:12:00") << index;
        EXPECT_EQ (player.getPositionSlider().getValue(), 12.0) << index;
        EXPECT_EQ (player.getModel().currentIndex, -1) << index;
        EXPECT_EQ (player.getPlayPauseButton().getToggleState(), index == 2) << index;
    }
}

// ORVN's own page reads 00:00:00:00 for both times while its playlist is empty.
TEST_F (PlayerComponent_test, before_any_reply_and_while_the_playlist_is_empty_both_times_read_zero)
{
    const auto times = [&]
    {
        return player.getTimeLabel().getText() + " | " + player.getRemainingLabel().getText() + " | " +
               player.getTrackNameLabel().getText();
    };
    EXPECT_EQ (times(), "00:00:00:00 | 00:00:00:00 | No Track Playing");
    // The page's own defaults from before a reply: a rate of 30 and a speed of 1, unlike the 25 in
    // the states these tests send.
    EXPECT_EQ (player.getTimecodeLabel().getText(), "00:00:00:00@30.000 X 1.0");

    State s;
    s.position = 12.0f;
    s.entries = {Entry{"one"}};
    apply (s);
    EXPECT_EQ (times(), "00:00:12:00 | 00:00:48:00 | one");

    // In an empty list index 0 is as far out of range as -1. Here the page does go back to its
    // initial texts, whereas a bad index into a list with rows leaves name and times as they were.
    for (int index : {-1, 0})
    {
        s.entries.clear();
        s.index = index;
        s.position = 0.0f;
        apply (s);
        EXPECT_EQ (times(), "00:00:00:00 | 00:00:00:00 | No Track Playing") << index;
        EXPECT_EQ (player.getPositionSlider().getValue(), 0.0) << index;
    }
}

TEST_F (PlayerComponent_test,
        a_reply_cut_to_its_first_entries_shows_them_and_keeps_previous_and_next_for_a_current_item_beyond)
{
    // The renderer sends the first entries that fit a datagram; its current item may lie beyond them.
    State s;
    s.entries.clear();
    for (int i = 0; i < 300; ++i)
        s.entries.push_back (Entry{juce::String (i)});
    // Far beyond the 300 rows sent, so the page cannot tell whether the item is the first or last
    // and leaves both buttons on.
    s.index = 5000;
    apply (s);
    EXPECT_EQ (player.getPlaylistTable().getNumRows(), 300);
    EXPECT_EQ (player.getModel().currentIndex, -1);
    EXPECT_TRUE (player.getPreviousButton().isEnabled());
    EXPECT_TRUE (player.getNextButton().isEnabled());

    // Row 299 is the last of the 300, so the rule for the end of the list applies again.
    s.index = 299;
    apply (s);
    EXPECT_EQ (player.getModel().currentIndex, 299);
    EXPECT_TRUE (player.getPreviousButton().isEnabled());
    EXPECT_FALSE (player.getNextButton().isEnabled()) << "on the last row the reply tells of no item after it";
}

TEST_F (PlayerComponent_test, chase_random_and_repeat_decide_which_controls_are_enabled)
{
    // The "others" flag stands for the controls in the loop at the end, which go on and off
    // together. The timecode lock is checked apart, as it must stay usable while it locks the
    // rest.
    struct Case
    {
        bool chase, random, repeat;
        int index;
        bool previous, next, others;
    };
    // Chase turns both track buttons off. Random leaves next on even in the last row and previous
    // off. Otherwise row 0 has no previous and row 2 no next, unless repeat joins the ends.
    const Case cases[] = {
        {true, false, false, 1, false, false, false},
        {false, true, false, 0, false, true, true},
        {false, true, false, 2, false, true, true},
        {false, false, false, 0, false, true, true},
        {false, false, false, 2, true, false, true},
        {false, false, false, 1, true, true, true},
        {false, false, true, 0, true, true, true},
        {false, false, true, 2, true, true, true},
    };
    for (const auto& c : cases)
    {
        State s;
        s.entries = {Entry{"a"}, Entry{"b"}, Entry{"c"}};
        s.chase = c.chase, s.random = c.random, s.repeat = c.repeat, s.index = c.index;
        apply (s);
        const auto where = ::testing::Message() << c.chase << c.random << c.repeat << " row " << c.index;
        EXPECT_EQ (player.getPreviousButton().isEnabled(), c.previous) << where;
        EXPECT_EQ (player.getNextButton().isEnabled(), c.next) << where;
        EXPECT_TRUE (player.getTcLockButton().isEnabled()) << where;
        EXPECT_EQ (player.getTcLockButton().getToggleState(), c.chase) << where;
        for (juce::Component* other : std::initializer_list<juce::Component*>{&player.getPlaylistTable(),
                                                                              &player.getPlayPauseButton(),
                                                                              &player.getStopButton(),
                                                                              &player.getPositionSlider(),
                                                                              &player.getLtcChannelSlider(),
                                                                              &player.getRandomButton()})
            EXPECT_EQ (other->isEnabled(), c.others) << where;
    }
}

TEST_F (PlayerComponent_test, clicks_and_keys_send_their_commands_to_the_renderer)
{
    State s;
    s.entries = {Entry{"a"}, Entry{"b"}, Entry{"c"}};
    // The middle of three rows, so that previous and next are both enabled and their commands can
    // be told apart from a disabled button's silence.
    s.index = 1;
    s.inputs = 8;
    apply (s);
    renderer.reset();

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<juce::String> sent;
    };
    // The cases depend on their order. No reply comes between them, so a second click or key sees
    // the state the first one left: play is followed by pause, and lock on by lock off. What is
    // enabled stays as the last reply set it, so "left" still works although random was clicked
    // before.
    const Case cases[] = {
        {"tc on", [&] { player.getTcLockButton().triggerClick(); }, {"/orvn/player/ltc_sync 1"}},
        {"tc off", [&] { player.getTcLockButton().triggerClick(); }, {"/orvn/player/ltc_sync 0"}},
        {"play", [&] { player.getPlayPauseButton().triggerClick(); }, {"/orvn/player/play"}},
        {"pause", [&] { player.getPlayPauseButton().triggerClick(); }, {"/orvn/player/pause"}},
        {"stop", [&] { player.getStopButton().triggerClick(); }, {"/orvn/player/stop"}},
        {"next", [&] { player.getNextButton().triggerClick(); }, {"/orvn/player/next_track"}},
        {"previous", [&] { player.getPreviousButton().triggerClick(); }, {"/orvn/player/previous_track"}},
        {"random", [&] { player.getRandomButton().triggerClick(); }, {"/orvn/player/random 1"}},
        {"repeat", [&] { player.getRepeatButton().triggerClick(); }, {"/orvn/player/repeat 1"}},
        {"ltc channel", [&] { player.getLtcChannelSlider().setValue (3); }, {"/orvn/player/ltc_sync/channel 3"}},
        {"space", [&] { player.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); }, {"/orvn/player/play"}},
        {"media play", [&] { player.keyPressed (juce::KeyPress (juce::KeyPress::playKey)); }, {"/orvn/player/pause"}},
        {"media stop", [&] { player.keyPressed (juce::KeyPress (juce::KeyPress::stopKey)); }, {"/orvn/player/stop"}},
        {"right", [&] { player.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); }, {"/orvn/player/next_track"}},
        {"fast forward",
         [&] { player.keyPressed (juce::KeyPress (juce::KeyPress::fastForwardKey)); },
         {"/orvn/player/next_track"}},
        {"left",
         [&] { player.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); },
         {"/orvn/player/previous_track"}},
        {"rewind",
         [&] { player.keyPressed (juce::KeyPress (juce::KeyPress::rewindKey)); },
         {"/orvn/player/previous_track"}},
        {"return on a row",
         [&] { player.getModel().returnKeyPressed (2); },
         {"/orvn/player/track 2", "/orvn/player/play"}},
        {"return on no row", [&] { player.getModel().returnKeyPressed (3); }, {}},
    };
    for (const auto& c : cases)
    {
        // A triggered click is delivered through the message loop and not at once, so the wait on
        // the next line also runs the click itself.
        c.act();
        EXPECT_EQ (commands (c.sent.size()), c.sent) << c.what;
    }
    // The click flipped the icon at once; the next reply sets what the renderer says.
    EXPECT_FALSE (player.getPlayPauseButton().getToggleState());
    // Flips the button to playing without the renderer agreeing. The state applied next still says
    // stopped, and the reply has to win.
    player.getPlayPauseButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return player.getPlayPauseButton().getToggleState(); }));
    s.playing = false;
    apply (s);
    EXPECT_FALSE (player.getPlayPauseButton().getToggleState());
}

TEST_F (PlayerComponent_test, a_disabled_control_sends_nothing)
{
    State s;
    s.entries = {Entry{"a"}, Entry{"b"}};
    s.index = 0;
    apply (s);
    renderer.reset();
    player.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); // previous is off on the first row
    s.chase = true;
    apply (s);
    player.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    // Sent while chase has disabled the button, like the key before it. Had either produced a
    // command, it would stand ahead of the lock's in the list checked below.
    player.getStopButton().triggerClick();
    player.getTcLockButton().triggerClick(); // the one control left
    // The reply had switched the lock on, so clicking it sends 0. Waiting for one command is
    // enough, as anything sent before it would be in the same list.
    EXPECT_EQ (commands (1), std::vector<juce::String> ({"/orvn/player/ltc_sync 0"}));
}

TEST_F (PlayerComponent_test, the_position_bar_sends_scrub_start_a_seek_per_move_and_scrub_end)
{
    show();
    State s;
    // With 100 seconds a fraction of the bar's width reads directly as seconds: a quarter is 25, a
    // half 50 and three quarters 75, within a second for rounding and the bar's edges.
    s.entries[0].duration = 100.0f;
    apply (s);
    renderer.reset();
    auto& bar = player.getPositionSlider();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds the events by hand and passes them to the slider, so the real mouse plays no part.
    // The press position is fixed at a quarter of the width, where both gestures begin.
    auto event = [&] (float x, bool dragged)
    {
        const juce::Point<float> at (x, 10.0f);
        return juce::MouseEvent (source,
                                 at,
                                 juce::ModifierKeys::leftButtonModifier,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 &bar,
                                 &bar,
                                 juce::Time::getCurrentTime(),
                                 {bar.getWidth() / 4.0f, 10.0f},
                                 juce::Time::getCurrentTime(),
                                 1,
                                 dragged);
    };
    // Takes the number after the last space of a recorded line, so "/orvn/player/seek 25.00" gives
    // 25.
    auto seconds_of = [] (const juce::String& seek)
    { return seek.fromLastOccurrenceOf (" ", false, false).getDoubleValue(); };
    // The bar stood at 0, so the press alone changes its value and sends a seek between start and
    // end.
    bar.mouseDown (event (bar.getWidth() / 4.0f, false));
    bar.mouseUp (event (bar.getWidth() / 4.0f, false));
    const auto click = commands (3);
    ASSERT_EQ (click.size(), 3u);
    EXPECT_EQ (click[0], "/orvn/player/scrub_start");
    EXPECT_TRUE (click[1].startsWith ("/orvn/player/seek ")) << click[1];
    EXPECT_NEAR (seconds_of (click[1]), 25.0, 1.0);
    EXPECT_EQ (click[2], "/orvn/player/scrub_end");

    // Pressed where it already is, then moved twice: a seek for each move.
    bar.mouseDown (event (bar.getWidth() / 4.0f, false));
    // No reply has moved the bar since the click, so pressing at 25 again changes nothing and
    // sends no seek. That leaves one for each of the two moves, four commands in all.
    bar.mouseDrag (event (bar.getWidth() / 2.0f, true));
    bar.mouseDrag (event (bar.getWidth() * 0.75f, true));
    bar.mouseUp (event (bar.getWidth() * 0.75f, true));
    const auto drag = commands (4);
    ASSERT_EQ (drag.size(), 4u);
    EXPECT_EQ (drag[0], "/orvn/player/scrub_start");
    EXPECT_NEAR (seconds_of (drag[1]), 50.0, 1.0);
    EXPECT_NEAR (seconds_of (drag[2]), 75.0, 1.0);
    EXPECT_EQ (drag[3], "/orvn/player/scrub_end");
}

TEST_F (PlayerComponent_test, the_play_button_of_a_row_starts_the_first_identical_row_and_a_gone_row_nothing)
{
    show();
    keep_answering();
    State s;
    s.entries = {Entry{"same"}, Entry{"same"}, Entry{"other"}};
    s.index = 2;
    apply (s);
    renderer.reset();
    // A cell exists once the table has been laid out in a shown page; a missing cell or one of
    // another type gives null here.
    auto* cell = dynamic_cast<PlaylistListboxModel::PlayButton*> (
        player.getPlaylistTable().getCellComponent (PlaylistListboxModel::playColumn, 1));
    ASSERT_NE (cell, nullptr);
    cell->triggerClick();
    // The button of row 1 was clicked, yet track 0 is asked for: the row is looked up by its
    // content, and row 0 is equal to it. The track comes before play, or the renderer would start
    // the old one.
    EXPECT_EQ (commands (2), std::vector<juce::String> ({"/orvn/player/track 0", "/orvn/player/play"}));

    // A cell still bound to a row that a later reply took away sends nothing.
    s.entries.resize (1);
    s.index = 0;
    apply (s);
    PlaylistListboxModel::PlayButton stale (player.getEntries(), player.getModel());
    player.addChildComponent (stale);
    // One row is left, so row 2 lies past the end and the click has to be dropped rather than read
    // an entry that is gone.
    stale.rebind (2);
    player.getModel().buttonClicked (&stale);
    player.removeChildComponent (&stale);
    // A wait for no commands returns at once, so a command that was sent after all needs this time
    // to arrive.
    pump_for (100);
    EXPECT_EQ (commands (0), std::vector<juce::String>());
}

TEST_F (PlayerComponent_test, sorting_by_start_reads_the_fourth_field_as_hundredths_and_keeps_equal_starts_in_order)
{
    State s;
    s.entries = {Entry{"two and a half"}, Entry{"two"}, Entry{"first of one"}, Entry{"second of one"}};
    // 1 second and 150 hundredths make 2.5 seconds, which sorts after 2. Comparing field by field
    // would put it before 2, as its seconds field is 1.
    s.entries[0].start = {0, 0, 1, 150};
    s.entries[1].start = {0, 0, 2, 0};
    s.entries[2].start = {0, 0, 1, 0};
    s.entries[3].start = {0, 0, 1, 0};
    apply (s);
    // Sorting forwards, that is ascending. The two rows that start at 1 second keep the order they
    // came in.
    player.getModel().sortOrderChanged (PlaylistListboxModel::startColumn, true);
    juce::StringArray names;
    for (const auto& e : player.getEntries())
        names.add (e.name);
    EXPECT_EQ (names.joinIntoString (","), "first of one,second of one,two,two and a half");
}

TEST_F (PlayerComponent_test, the_automation_cell_warns_of_differing_channel_counts)
{
    show();
    State s;
    // The tooltip warns when automation is on and the counts differ: "a" has 8 against 6. Row "b"
    // has equal counts, and "c" has the same mismatch as "a" but no automation, so both keep the
    // plain question.
    s.entries = {Entry{"a", 1.0f, false, true, 60.0f, 8, 6},
                 Entry{"b", 1.0f, false, true, 60.0f, 2, 2},
                 Entry{"c", 1.0f, false, false, 60.0f, 8, 6}};
    apply (s);
    const char* tips[] = {"The number of channels in the audio file (8) and automation file (6) don't match.",
                          "Is there automation?",
                          "Is there automation?"};
    for (int row = 0; row < 3; ++row)
    {
        auto* cell = dynamic_cast<PlaylistListboxModel::AutomatedCheckmark*> (
            player.getPlaylistTable().getCellComponent (PlaylistListboxModel::automationColumn, row));
        ASSERT_NE (cell, nullptr) << row;
        EXPECT_EQ (cell->getTooltip(), tips[row]) << row;
    }
    // The gain cell uses the decibel text, so a gain of 1 reads 0.00.
    auto* gain =
        dynamic_cast<juce::Label*> (player.getPlaylistTable().getCellComponent (PlaylistListboxModel::gainColumn, 0));
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getText(), "0.00");
}

TEST_F (PlayerComponent_test, the_state_is_polled_every_40_ms_only_while_showing_and_silence_disables_the_page)
{
    renderer.reset();
    // Hidden for 300 ms, time enough for several polls at 40 ms, and none may have been sent.
    pump_for (300);
    EXPECT_EQ (renderer.count ("/orvn/get_player_state"), 0);

    show();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    pump_for (2000);
    // A starved timer polls late, never early: the lower count is waited for, the upper one read.
    EXPECT_TRUE (pump_until ([&] { return renderer.count ("/orvn/get_player_state") > 5; }));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    const auto polls = renderer.count ("/orvn/get_player_state");
    // The limit is one poll per full 40 ms and one for the start: after 2000 ms at most 51. It
    // uses the time measured and not the time asked for, as a loaded machine may take longer.
    EXPECT_LE (polls, (int)(elapsed / 40.0) + 1);
    EXPECT_FALSE (player.isEnabled());

    // Taken before the reply is sent, so the span measured below includes the page's own second of
    // silence in full. A state repeated by the helper makes it longer and not shorter. 999 instead
    // of 1000 leaves room for rounding to whole milliseconds.
    const auto reply = juce::Time::getMillisecondCounterHiRes();
    apply (State{});
    ASSERT_TRUE (pump_until ([&] { return player.isEnabled(); }));
    ASSERT_TRUE (pump_until ([&] { return !player.isEnabled(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - reply, 999.0);
}

TEST_F (PlayerComponent_test, the_page_is_laid_out_for_1480_by_860)
{
    const std::pair<juce::Component*, juce::Rectangle<int>> table[] = {
        {&player.getPlaylistTable(), {0, 0, 1480, 580}},
        {&player.getTrackNameLabel(), {60, 630, 330, 50}},
        {&player.getTcLockButton(), {680, 630, 50, 50}},
        {&player.getTimecodeLabel(), {730, 630, 500, 50}},
        {&player.getLtcChannelSlider(), {1240, 630, 200, 50}},
        {&player.getPositionSlider(), {60, 700, 1380, 20}},
        {&player.getTimeLabel(), {60, 760, 260, 50}},
        {&player.getPreviousButton(), {475, 760, 50, 50}},
        {&player.getPlayPauseButton(), {575, 760, 50, 50}},
        {&player.getStopButton(), {675, 760, 50, 50}},
        {&player.getNextButton(), {775, 760, 50, 50}},
        {&player.getRandomButton(), {875, 760, 50, 50}},
        {&player.getRepeatButton(), {975, 760, 50, 50}},
        {&player.getRemainingLabel(), {1180, 760, 260, 50}},
    };
    for (const auto& [control, bounds] : table)
        EXPECT_EQ (control->getBounds(), bounds) << control->getName();
    auto& header = player.getPlaylistTable().getHeader();
    // Counts visible columns, so hiding one by default would fail here.
    EXPECT_EQ (header.getNumColumns (true), 6);
    EXPECT_EQ (header.getColumnName (2), "AUDIO FILE");
    EXPECT_EQ (header.getSortColumnId(), PlaylistListboxModel::startColumn);
    EXPECT_EQ ((double)header.getProperties()["fontSize"], 26.0);
    EXPECT_EQ ((int)header.getProperties()["justification"], 33);
    EXPECT_EQ (player.getPlaylistTable().getRowHeight(), 50);
}

TEST_F (PlayerComponent_test, a_narrow_page_shows_the_player_scaled_and_a_wide_one_unscaled)
{
    ScaledPlayerComponent page (client);
    page.setSize (1000, 700);
    const float scale = 1000.0f / 1480.0f;
    EXPECT_NEAR (scale, 0.6757f, 1.0e-4f);
    // 700 / 0.6757 is 1036: the player keeps its full width of 1480 and is laid out taller than
    // the page, which the scale then undoes. Rounding up keeps a strip at the bottom from staying
    // uncovered.
    EXPECT_EQ (page.getPlayer().getBounds(), juce::Rectangle<int> (0, 0, 1480, (int)std::ceil (700 / scale)));
    EXPECT_TRUE (page.getPlayer().isTransformed());
    // 1480 is the first width without scaling; above it the player takes the page's bounds as they
    // are.
    for (int width : {1480, 1700})
    {
        page.setSize (width, 900);
        EXPECT_FALSE (page.getPlayer().isTransformed()) << width;
        EXPECT_EQ (page.getPlayer().getBounds(), juce::Rectangle<int> (0, 0, width, 900)) << width;
    }
}

TEST_F (PlayerComponent_test, rows_the_line_and_the_play_buttons_are_drawn_in_their_colours)
{
    show();
    keep_answering();
    State s;
    s.entries = {Entry{"a"}, Entry{"b"}, Entry{"c"}, Entry{"d"}};
    s.index = 3;
    apply (s);
    // Row 2 is selected and row 3 is current, so the picture shows plain, alternate, selected and
    // current rows one below the other.
    player.getPlaylistTable().selectRow (2);
    pump_for (50);
    // A page that heard nothing for a while is drawn disabled: taken while it is live.
    ASSERT_TRUE (pump_until ([&] { return player.isEnabled(); }));
    auto image = player.createComponentSnapshot (player.getLocalBounds(), true, 1.0f);
    const auto at = [&] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };
    // Rows start under the 50 pixel header; the file column's cell does not draw its own background.
    const int x = 1470;
    // Rows are 50 pixels high below the header, so y 75, 125, 175 and 225 are the middles of rows
    // 0 to 3.
    EXPECT_EQ (at (x, 75), 0xff252525u);
    EXPECT_EQ (at (x, 125), 0xff303030u);
    const auto selected = image.getPixelAt (x, 175);
    // The selection is a half transparent yellow over the even row's grey: red goes from 37 about
    // halfway to 202 and lands near 120. One step of tolerance absorbs the rounding of the blend.
    const auto expected = juce::Colour (0xff252525).overlaidWith (juce::Colour (0x80caae15));
    EXPECT_NEAR (selected.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (selected.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (selected.getBlue(), expected.getBlue(), 1);
    EXPECT_EQ (at (x, 225), 0xffcaae15u);
    // A line two pixels thick at y 580 and 581, directly under the table, which ends at 580.
    EXPECT_EQ (at (700, 860 - 280), 0xffd6ad00u);
    EXPECT_EQ (at (700, 860 - 279), 0xffd6ad00u);

    auto* current = dynamic_cast<PlaylistListboxModel::PlayButton*> (
        player.getPlaylistTable().getCellComponent (PlaylistListboxModel::playColumn, 3));
    auto* other = dynamic_cast<PlaylistListboxModel::PlayButton*> (
        player.getPlaylistTable().getCellComponent (PlaylistListboxModel::playColumn, 0));
    ASSERT_NE (current, nullptr);
    ASSERT_NE (other, nullptr);
    // On the current row the button is white, slightly transparent at rest and opaque with the
    // first flag set. On other rows that flag lightens the base colour and the second darkens it.
    EXPECT_EQ (current->fillColour (false, false), juce::Colours::white.withAlpha (0.8f));
    EXPECT_EQ (current->fillColour (true, false), juce::Colours::white);
    const auto base = other->findColour (juce::TextButton::buttonColourId);
    const auto bright = other->fillColour (true, false);
    // Lightening divides the distance to 255 by 1.3, so 100 becomes 135; darkening divides the
    // value itself, so 100 becomes 76. The cast drops the fraction in both, and the alpha stays as
    // it was.
    EXPECT_EQ (bright.getRed(), (juce::uint8) (255 - (255 - base.getRed()) / 1.3f));
    EXPECT_EQ (other->fillColour (false, true).getGreen(), (juce::uint8) (base.getGreen() / 1.3f));
    EXPECT_EQ (bright.getAlpha(), base.getAlpha());

    // Silent: the current row and the bar are grey, what was last heard and no longer live.
    const auto bar = [&] { return image.getPixelAt (100, 860 - 150); };
    const auto live_bar = bar();
    EXPECT_GT (live_bar.getSaturation(), 0.3f) << live_bar.toDisplayString (true);
    // Without answers the page disables itself after its second of silence, which the second
    // snapshot needs.
    answering.stopTimer();
    ASSERT_TRUE (pump_until ([&] { return !player.isEnabled(); }));
    image = player.createComponentSnapshot (player.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (at (x, 225), 0xff5a5a5au);
    EXPECT_EQ (bar().getSaturation(), 0.0f) << bar().toDisplayString (true);
}

TEST_F (PlayerComponent_test, replies_of_changing_length_with_a_selected_row_and_a_focused_page_stay_sound)
{
    show();
    player.grabKeyboardFocus();
    // Each long list is followed by a shorter one, and the last 3 by the 0 of the next round, so a
    // row selected near the end is gone when the next reply comes.
    const int lengths[] = {0, 500, 3, 500, 0, 3};
    for (int round = 0; round < 3; ++round)
        for (int n : lengths)
        {
            State s;
            s.entries.assign ((size_t)n, Entry{});
            // For an empty list this is -1, which names no current row; the selection below is
            // held at 0 instead and then asks an empty table for its first row.
            s.index = n - 1;
            apply (s);
            player.getPlaylistTable().selectRow (std::max (0, n - 1));
            EXPECT_EQ (player.getPlaylistTable().getNumRows(), n);
        }
    (void)player.createComponentSnapshot (player.getLocalBounds());
}

TEST_F (PlayerComponent_test, a_page_goes_cleanly_with_its_clicked_table_in_focus_and_after_its_window_closed)
{
    const std::pair<const char*, bool> cases[] = {{"page goes", false}, {"window closes first", true}};
    for (const auto& [what, closeWindow] : cases)
    {
        SCOPED_TRACE (what);
        // A page of its own beside the fixture's, listening to the same client, so that its
        // destruction happens inside the test. The fixture's page stays hidden, so applying a
        // state does not wait for either page to be enabled.
        auto page = std::make_unique<PlayerComponent> (client);
        page->setLookAndFeel (&lookAndFeel);
        page->setSize (1480, 860);
        page->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        page->setVisible (true);
        keep_answering();
        State s;
        s.entries.assign (2, Entry{});
        apply (s);
        auto& table = page->getPlaylistTable();
        // Waits for the second row's cell, as a table builds its cells when it is laid out and
        // there is nothing to click before that.
        ASSERT_TRUE (
            pump_until ([&] { return table.getCellComponent (PlaylistListboxModel::fileColumn, 1) != nullptr; }));
        // Replies keep the page live (a disabled table takes no click) on a loaded machine too.
        ASSERT_TRUE (orvn_test::click_into_focus (
            [&]
            {
                // Runs for every attempt at the click: the state is sent again and the cell
                // fetched anew, since an update of the table may have replaced the one from
                // before.
                renderer.reply (client.getLocalPort(), reply_of (s));
                return table.getCellComponent (PlaylistListboxModel::fileColumn, 1);
            },
            table));
        EXPECT_EQ (table.getSelectedRow(), 1);
        // The cells take no focus, so the table holds it; should a cell hold it, the table's rows,
        // which go after its own parts, must not reach back into them.
        if (closeWindow)
            page->removeFromDesktop();
        // The page is destroyed here while its table was the last thing clicked, once with its
        // window still open and once after the window has gone.
        page.reset();
        answering.stopTimer();
    }
}

// The playing row is lit in yellow, which a box in the page's accent would vanish in on the
// PLAYER page: there the box and its tick take the row's text colour.
TEST_F (PlayerComponent_test, the_direct_out_box_of_the_playing_row_shows_in_the_rows_text_colour)
{
    // The accent is the same yellow that the current row is filled with, so a box drawn in it
    // could not be told from the row.
    OrvnAirLookAndFeel playerPage{juce::Colour (0xffcaae15)};
    player.setLookAndFeel (&playerPage);
    show();
    keep_answering();
    State s;
    s.entries = {Entry{"a"}, Entry{"b"}, Entry{"c"}, Entry{"d"}};
    // Both rows have the box ticked, so the one difference between the two boxes compared is that
    // row 3 is playing.
    s.entries[0].directOut = true;
    s.entries[3].directOut = true;
    s.index = 3;
    apply (s);
    ASSERT_TRUE (pump_until ([&] { return player.isEnabled(); }));
    const auto image = player.createComponentSnapshot (player.getLocalBounds(), true, 1.0f);
    // Writes the picture for a person to look at when the variable names a folder; unset or empty,
    // nothing is written and the checks are the same.
    if (const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0')
    {
        juce::FileOutputStream out (juce::File (folder).getChildFile ("remote-playlist-direct-out.png"));
        // JUCE opens an existing file at its end, so the stream is rewound and cut to nothing
        // first; otherwise a new picture would be appended to the old.
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }

    const auto box = [&] (int row)
    {
        auto* toggle = player.getPlaylistTable().getCellComponent (PlaylistListboxModel::directOutColumn, row);
        if (toggle == nullptr)
            return juce::Rectangle<int>();
        const auto bounds = player.getLocalArea (toggle, toggle->getLocalBounds());
        // The box is three quarters of the cell's height but at most 22: a cell 50 high gives 22,
        // one 20 high gives 15. It sits at the left edge, centred vertically. A missing cell gives
        // an empty rectangle, which the asserts below catch.
        const int size = (int)std::min (22.0f, 0.75f * (float)bounds.getHeight());
        return juce::Rectangle<int> (bounds.getX(), bounds.getY() + (bounds.getHeight() - size) / 2, size, size);
    };
    const auto inside = [&] (juce::Rectangle<int> area, juce::uint32 colour)
    {
        int n = 0;
        // Leaves out three pixels on each side, so that the outline is not counted as part of the
        // tick. A box of 22 leaves 16 by 16 pixels to search.
        for (int y = area.getY() + 3; y < area.getBottom() - 3; ++y)
            for (int x = area.getX() + 3; x < area.getRight() - 3; ++x)
                n += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;
        return n;
    };
    const auto playing = box (3), other = box (0);
    ASSERT_FALSE (playing.isEmpty());
    ASSERT_FALSE (other.isEmpty());
    // The left edge at half height lies on the outline, which is white in the playing row and
    // another colour in the other.
    EXPECT_EQ (image.getPixelAt (playing.getX(), playing.getCentreY()).getARGB(), 0xffffffffu);
    // Matches the exact colour, which the smoothed edges of the tick do not have, so the limit is
    // low and asks for a solid core.
    EXPECT_GT (inside (playing, 0xffffffffu), 10) << "the tick";
    EXPECT_NE (image.getPixelAt (other.getX(), other.getCentreY()).getARGB(), 0xffffffffu);
    EXPECT_EQ (inside (other, 0xffffffffu), 0);
    // The page outlives the look and feel declared in this test, so it has to be given the
    // fixture's again before this one is destroyed.
    player.setLookAndFeel (&lookAndFeel);
}
} // namespace
