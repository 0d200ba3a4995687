#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "Main/Gain_text.h"
#include "Main/MainComponent.h"
#include "Player/ScaledPlayerComponent.h"
#include "Remote_fixture.h"
#include "Scene_test_support.h"
#include "Settings/SettingsComponent.h"
#include "orvn_ui/PresetsComponent.h"

namespace
{
using namespace remote_test;
using orvn::remote::MainComponent;

class MainComponent_test : public Remote_fixture
{
protected:
    // Not put on the desktop: enough for layout and for replies a test sends unasked, but not for
    // the polling of pages, which needs make_shown_main(). The size is the one that the layout
    // test's numbers are worked out from.
    std::unique_ptr<MainComponent> make_main()
    {
        auto main = std::make_unique<MainComponent> (client, settings);
        main->setLookAndFeel (&lookAndFeel);
        main->setSize (1480, 860);
        return main;
    }

    // On screen, as in the program: pages poll only while they show.
    std::unique_ptr<MainComponent> make_shown_main()
    {
        auto main = make_main();
        main->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        main->setVisible (true);
        return main;
    }

    // Replies have to go to the port the client itself sends from, as the client listens there.
    int gain_reply_port() const { return client.getLocalPort(); }
};

// Counts the gains and preset lists the client hands to its listeners; the main component
// hears each one in the same call.
struct Replies_heard : orvn::ORVNOSCClient::Listener
{
    // Registers itself for as long as it lives, so it has to go before the client does. The tests
    // keep it as a local, while the client belongs to the fixture.
    explicit Replies_heard (orvn::ORVNOSCClient& client_) : client (client_) { client.addListener (this); }
    ~Replies_heard() override { client.removeListener (this); }
    void masterGainReceived (float) override { ++gains; }
    void presetListReceived (const juce::StringArray&, const juce::String&) override
    {
        ++lists;
        // Lets a test measure silence from the last list that was really delivered, and not from
        // the last one it sent.
        last_list_time = juce::Time::getMillisecondCounterHiRes();
    }

    orvn::ORVNOSCClient& client;
    int gains = 0, lists = 0;
    double last_list_time = 0.0;
};

// A gain is shown as 20 * log10 (gain): 0.5 is -6.02 dB and shows as -6.0. Typing goes back
// through 10^(dB / 20), so -6 gives 0.501187 and not 0.5; a value that is shown and typed in again
// may move slightly.
TEST (Gain_text, a_gain_shows_as_decibels_with_one_decimal_and_typed_decibels_give_a_gain)
{
    using orvn::remote::gain_text::from_gain;
    using orvn::remote::gain_text::to_gain;
    // A gain of 1.0e-5 is -100 dB and already shows as -INF, like zero. Unity carries a plus sign.
    const std::pair<double, const char*> shown[] = {
        {1.0, "+0.0"}, {0.5, "-6.0"}, {15.848933, "+24.0"}, {0.0, "-INF"}, {1.0e-5, "-INF"}, {2.0, "+6.0"}};
    for (const auto& [gain, text] : shown)
        EXPECT_EQ (from_gain (gain), text) << gain;
    // Text without a number counts as 0 dB and gives unity, and a unit after the number is
    // ignored. The last exponent is 2^32 + 1: if it wrapped around in 32 bits, the text would read
    // as 1e-1, or 0.1 dB, and give about 1.0116, which the tolerance refuses.
    const std::pair<const char*, double> typed[] = {{"-6", 0.501187},
                                                    {"-300", 0.0},
                                                    {"0", 1.0},
                                                    {"+24.0", 15.848932},
                                                    {"-INF", 0.0},
                                                    {"loud", 1.0},
                                                    {"-6 dB", 0.501187},
                                                    {"1e-4294967297", 1.0}};
    for (const auto& [text, gain] : typed)
        EXPECT_NEAR (to_gain (text), gain, 1.0e-5) << text;
}

// All bounds follow from the 1480 by 860 window. The right-hand 50 pixels hold the mute button
// with the fader below it, from y = 50 for the remaining 810, which leaves 1480 - 50 = 1430 for
// the tabs.
TEST_F (MainComponent_test, the_window_content_is_laid_out_with_four_coloured_pages_and_settings_first)
{
    auto main = make_main();
    EXPECT_EQ (main->getTabs().getBounds(), juce::Rectangle<int> (0, 0, 1430, 860));
    EXPECT_EQ (main->getGainSlider().getBounds(), juce::Rectangle<int> (1430, 50, 50, 810));
    EXPECT_EQ (main->getMuteButton().getBounds(), juce::Rectangle<int> (1440, 8, 32, 32));
    // The lamp's centre is at (10 + 15, 820 + 15) = (25, 835), the pixel that the lamp test reads.
    EXPECT_EQ (main->getLampBounds(), juce::Rectangle<int> (10, 820, 30, 30));

    auto& tabs = main->getTabs();
    ASSERT_EQ (tabs.getNumTabs(), 4);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({"PRESETS", "SCENE", "PLAYER", "SETTINGS"}));
    const juce::uint32 colours[] = {0xff2bc27c, 0xff00b2b0, 0xffcaae15, 0xff6a7b80};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i).getARGB(), colours[i]) << i;
    EXPECT_NE (dynamic_cast<PresetsComponent*> (tabs.getTabContentComponent (0)), nullptr);
    EXPECT_NE (dynamic_cast<orvn::remote::SettingsComponent*> (tabs.getTabContentComponent (3)), nullptr);
    EXPECT_EQ (tabs.getCurrentTabIndex(), 3);
    EXPECT_EQ (tabs.getTabBarDepth(), 50);

    EXPECT_FALSE (main->isConnected());
    EXPECT_FALSE (main->getGainSlider().isEnabled()) << "nothing heard yet";
    EXPECT_EQ (main->getGainSlider().getValue(), 1.0);
    EXPECT_EQ (main->getGainSlider().getTextFromValue (1.0), "+0.0");
    // Unity sits half way along the fader, and a double click returns there.
    EXPECT_NEAR (main->getGainSlider().valueToProportionOfLength (1.0), 0.5, 1.0e-6);
    EXPECT_TRUE (main->getGainSlider().isDoubleClickReturnEnabled());
    EXPECT_EQ (main->getGainSlider().getDoubleClickReturnValue(), 1.0);
}

TEST_F (MainComponent_test,
        the_page_showing_at_the_end_is_stored_and_selected_next_time_and_one_outside_the_strip_selects_none)
{
    // The component is a temporary and is destroyed at the end of this statement, which is when
    // the page is stored. The line after it can therefore read the setting at once.
    make_main()->getTabs().setCurrentTabIndex (1);
    // The fallback of -5 is no page's index and not the -1 for none selected, so a value that was
    // never stored can't pass for a stored one.
    EXPECT_EQ (settings.getIntValue ("main_window_active_tab", -5), 1);
    EXPECT_EQ (make_main()->getTabs().getCurrentTabIndex(), 1);

    // With four pages the valid indices are 0 to 3. A stored 7 has to be accepted without
    // selecting some other page in its place.
    settings.setValue ("main_window_active_tab", 7);
    EXPECT_EQ (make_main()->getTabs().getCurrentTabIndex(), -1);
}

TEST_F (MainComponent_test, gain_and_mute_are_polled_every_40_ms_and_the_preset_list_only_while_presets_show)
{
    auto main = make_shown_main();
    ASSERT_EQ (main->getTabs().getCurrentTabIndex(), 3);
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/get_master_gain") > 0; }));
    // At most as often as asked; under load the timers may fall behind.
    const auto at_most_every = [] (double start, double period_ms)
    { return static_cast<int> ((juce::Time::getMillisecondCounterHiRes() - start) / period_ms) + 2; };
    // The counts and the clock start afresh together, so the polls sent while the window was
    // opening don't count against the limits below.
    renderer.reset();
    auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pump_until (
        [&]
        {
            return renderer.count ("/orvn/get_master_gain") >= 10 && renderer.count ("/orvn/get_master_muted") >= 10 &&
                   renderer.count ("/orvn/ping") >= 4;
        }));
    // The limit is the elapsed time over the period, plus 2 for polls that fall at either end.
    // After one second, 40 ms allows 1000 / 40 + 2 = 27 requests and 100 ms allows 12.
    EXPECT_LE (renderer.count ("/orvn/get_master_gain"), at_most_every (start, 40));
    EXPECT_LE (renderer.count ("/orvn/get_master_muted"), at_most_every (start, 40));
    EXPECT_LE (renderer.count ("/orvn/ping"), at_most_every (start, 100));
    EXPECT_EQ (renderer.count ("/orvn/get_preset_list"), 0);
    for (const auto& message : renderer.of ("/orvn/ping"))
        EXPECT_TRUE (message.size() == 1 && message[0].isInt32());

    // The page changes before the counts are cleared, so what is counted from here on belongs to
    // the presets page.
    main->getTabs().setCurrentTabIndex (0);
    renderer.reset();
    start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (pump_until ([&] { return renderer.count ("/orvn/ping") >= 4; })) << "pings go on on another page";
    EXPECT_TRUE (pump_until ([&] { return renderer.count ("/orvn/get_preset_list") >= 4; }));
    EXPECT_LE (renderer.count ("/orvn/get_preset_list"), at_most_every (start, 100));
}

// One answer of any kind counts as a sign of life: here only a mute state arrives, unasked, and
// the fader is enabled without having received a gain.
TEST_F (MainComponent_test, the_first_answer_lights_the_lamp_and_enables_the_fader_until_answers_stop_for_a_second)
{
    auto main = make_main();
    pump_for (200);
    EXPECT_FALSE (main->isConnected());
    EXPECT_FALSE (main->getGainSlider().isEnabled());

    renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_muted", 0));
    ASSERT_TRUE (pump_until ([&] { return main->isConnected(); }));
    EXPECT_TRUE (main->getGainSlider().isEnabled());
    EXPECT_TRUE (main->getMuteButton().isEnabled());

    const auto lit = main->createComponentSnapshot (main->getLocalBounds());
    EXPECT_EQ (lit.getPixelAt (25, 835).getARGB(), juce::Colours::lime.getARGB());

    ASSERT_TRUE (pump_until ([&] { return !main->isConnected(); }));
    EXPECT_FALSE (main->getGainSlider().isEnabled());
    // Silence disables the fader but not the mute button, which can still be pressed while the
    // renderer doesn't answer.
    EXPECT_TRUE (main->getMuteButton().isEnabled());
    const auto dark = main->createComponentSnapshot (main->getLocalBounds());
    EXPECT_EQ (dark.getPixelAt (25, 835).getARGB(), juce::Colours::darkgrey.getARGB());
}

// The renderer is played by serve(), which has to run in each wait, since requests are only
// answered or counted there. The grid is followed from live to silent and back to live, and its
// state is read both from the component and from the colours it paints.
TEST_F (MainComponent_test, the_presets_grid_greys_out_while_the_renderer_is_silent_and_comes_back_with_its_answers)
{
    auto main = make_shown_main();
    main->getTabs().setCurrentTabIndex (0);
    auto* grid = dynamic_cast<PresetsComponent*> (main->getTabs().getTabContentComponent (0));
    ASSERT_NE (grid, nullptr);

    // Each list request is answered while `answering`, and otherwise counted as unanswered.
    const juce::OSCMessage list (
        "/orvn/preset_list", juce::String ("Live"), juce::String ("DEFAULT"), juce::String ("Live"));
    bool answering = true;
    int seen = 0, unanswered = 0, answered = 0;
    Replies_heard heard (client);
    const auto serve = [&]
    {
        // Works through all requests since the last call, however many have come in, so each is
        // either answered or counted as unanswered, and none twice.
        for (const auto requests = renderer.count ("/orvn/get_preset_list"); seen < requests; ++seen)
            if (answering)
            {
                renderer.reply (gain_reply_port(), list);
                ++answered;
            }
            else
                ++unanswered;
    };
    ASSERT_TRUE (pump_until (
        [&]
        {
            serve();
            return grid->isEnabled() && grid->pageLabel->getText() == "1 / 1";
        },
        30000));
    // The message names the current preset first and then the list: "Live" is second after
    // "DEFAULT", hence button 1.
    EXPECT_TRUE (grid->presetButtons[1]->isCurrent);
    // A corner of a button, clear of its name: the current one white, the other green.
    const auto corner = [&] (int index)
    {
        const auto image = grid->createComponentSnapshot (grid->getLocalBounds(), true, 1.0f);
        return image.getPixelAt (grid->presetButtons[index]->getX() + 4, grid->presetButtons[index]->getY() + 4);
    };
    {
        // Both colours are taken in the same round that finds the grid enabled. Taken later, they
        // could come from a moment when a late answer had let the grid go grey.
        juce::Colour current, other;
        ASSERT_TRUE (pump_until (
            [&]
            {
                serve();
                current = corner (1);
                other = corner (0);
                return grid->isEnabled();
            }));
        EXPECT_EQ (current, juce::Colours::white);
        EXPECT_EQ (other, juce::Colour (PresetsComponent::presetsAccent));
    }

    // Silent for two seconds of polls (ten a second; fewer when timers run late, so longer).
    // The last answers can reach the page late on a loaded machine: silence counts from them.
    answering = false;
    ASSERT_TRUE (pump_until ([&] { return heard.lists >= answered; }));
    // Grey a second after the last list. A grey seen sooner can be left from a gap before that
    // list (it came late), and the next poll ends it.
    ASSERT_TRUE (pump_until (
        [&]
        {
            serve();
            return !grid->isEnabled() && juce::Time::getMillisecondCounterHiRes() - heard.last_list_time >= 1000.0;
        },
        30000));
    // Sampled in every round of the wait, so a grid that only flickers back to enabled is caught
    // as well, not just one that ends up enabled.
    int enabled_samples = 0;
    ASSERT_TRUE (pump_until (
        [&]
        {
            serve();
            enabled_samples += grid->isEnabled() ? 1 : 0;
            return unanswered >= 20;
        },
        30000));
    EXPECT_EQ (enabled_samples, 0) << "enabled again while nothing came";
    EXPECT_EQ (grid->pageLabel->getText(), "1 / 1") << "the last list stays";
    EXPECT_TRUE (grid->presetButtons[1]->isVisible());
    // What it last heard is grey, the current preset no longer marked.
    for (int index : {0, 1})
    {
        // Equal red, green and blue make a grey, but the white of the current preset would pass
        // that as well. The brightness limit of 0.5 is what shows that the mark is gone.
        const auto silent = corner (index);
        EXPECT_EQ (silent.getRed(), silent.getGreen()) << index << " " << silent.toDisplayString (true);
        EXPECT_EQ (silent.getGreen(), silent.getBlue()) << index << " " << silent.toDisplayString (true);
        EXPECT_LT (silent.getBrightness(), 0.5f) << index << " " << silent.toDisplayString (true);
    }

    // The requests counted during the silence are not answered afterwards; the grid has to come
    // back on a new one.
    answering = true;
    EXPECT_TRUE (pump_until (
        [&]
        {
            serve();
            return grid->isEnabled();
        },
        30000));
}

TEST_F (MainComponent_test, answers_from_another_port_are_not_believed)
{
    auto main = make_main();
    Fake_renderer impostor;
    for (int i = 0; i < 10; ++i)
    {
        impostor.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_gain", 0.25f));
        impostor.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_muted", 1));
        pump_for (50);
    }
    EXPECT_FALSE (main->isConnected());
    EXPECT_FALSE (main->getGainSlider().isEnabled());
    EXPECT_EQ (main->getGainSlider().getValue(), 1.0);
    EXPECT_FALSE (main->getMuteButton().getToggleState());
}

TEST_F (MainComponent_test, received_gain_and_mute_move_the_controls_and_nothing_is_sent_back)
{
    auto main = make_main();
    renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_gain", 0.5f));
    renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_muted", 1));
    // The mute state was sent after the gain, so once it shows, the gain has been handled too.
    ASSERT_TRUE (pump_until ([&] { return main->getMuteButton().getToggleState(); }));
    EXPECT_FLOAT_EQ (static_cast<float> (main->getGainSlider().getValue()), 0.5f);
    EXPECT_EQ (main->getGainSlider().getTextFromValue (main->getGainSlider().getValue()), "-6.0");
    // Leaves time for an echo to arrive. Polls go to other addresses, /orvn/get_master_gain for
    // one, so they don't disturb the two counts of zero.
    pump_for (300);
    EXPECT_EQ (renderer.count ("/orvn/master/gain"), 0);
    EXPECT_EQ (renderer.count ("/orvn/master/muted"), 0);
}

// Something answering from the renderer's address with gains that are no numbers: the
// fader keeps the last finite gain, draws from it, and sends nothing back.
TEST_F (MainComponent_test, a_gain_that_is_not_finite_leaves_the_fader_at_the_last_finite_one)
{
    auto main = make_main();
    auto& slider = main->getGainSlider();
    renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_gain", 0.5f));
    ASSERT_TRUE (pump_until ([&] { return slider.getValue() == 0.5; }));

    // A NaN fails every comparison, so a plain range check written the wrong way round would let
    // it through; the infinities test both ends of the range.
    for (const float gain : {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()})
        renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_gain", gain));
    // Replies arrive in order: once this one is in, the ones before it were handled.
    renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_muted", 1));
    ASSERT_TRUE (pump_until ([&] { return main->getMuteButton().getToggleState(); }));
    pump_for (100);
    EXPECT_EQ (slider.getValue(), 0.5);
    // Drawing places the thumb from the slider's value, so this also takes the paint code through
    // the state after the bad gains.
    EXPECT_TRUE (main->createComponentSnapshot (main->getLocalBounds()).isValid());
    EXPECT_EQ (renderer.count ("/orvn/master/gain"), 0);
}

TEST_F (MainComponent_test, the_user_s_gain_and_mute_go_to_the_renderer)
{
    auto main = make_shown_main();
    // Answered until the fader takes it: a window's first paint on a slow build can outlast a
    // single answer's second.
    ASSERT_TRUE (pump_until (
        [&]
        {
            renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_gain", 1.0f));
            return main->getGainSlider().isEnabled();
        }));

    // A synchronous notification runs the slider's listeners within this call, as a move by the
    // user would. Received gains must not cause such a message, which the other tests check.
    main->getGainSlider().setValue (2.0, juce::sendNotificationSync);
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/master/gain") == 1; }));
    const auto gain = renderer.of ("/orvn/master/gain").back();
    ASSERT_EQ (gain.size(), 1);
    ASSERT_TRUE (gain[0].isFloat32());
    EXPECT_FLOAT_EQ (gain[0].getFloat32(), 2.0f);

    // triggerClick() only posts the click, so the message loop has to run before it takes effect.
    // Waiting for the first message before clicking again keeps the two clicks apart and their
    // order certain: muted first, then not muted.
    main->getMuteButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/master/muted") == 1; }));
    main->getMuteButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/master/muted") == 2; }));
    const auto mutes = renderer.of ("/orvn/master/muted");
    ASSERT_TRUE (mutes[0].size() == 1 && mutes[0][0].isInt32() && mutes[1][0].isInt32());
    EXPECT_EQ (mutes[0][0].getInt32(), 1);
    EXPECT_EQ (mutes[1][0].getInt32(), 0);
}

// The same gain of 0.25 is sent three times: while the value box is open, while the fader is held,
// and after it is let go. Only the last may move the fader, which shows that the first two were
// ignored because of the user's hand and not lost on the way.
TEST_F (MainComponent_test, answers_leave_a_fader_that_is_held_or_typed_into_alone)
{
    auto main = make_shown_main();
    auto& slider = main->getGainSlider();

    // Mute polls are answered all along: after a second without answers the fader greys,
    // which would end the typing or holding before an answer could test it.
    int mute_polls_answered = 0;
    const auto serve = [&]
    {
        for (const auto polls = renderer.count ("/orvn/get_master_muted"); mute_polls_answered < polls;
             ++mute_polls_answered)
            renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_muted", 0));
    };
    Replies_heard heard (client);
    // Answers with a gain and waits until the remote has heard it.
    const auto answer_gain = [&] (float gain)
    {
        // The listener's count shows that the gain reached the client's listeners. Without it, a
        // fader that hadn't moved could just mean that the answer was still under way.
        const auto before = heard.gains;
        renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/master_gain", gain));
        return pump_until (
            [&]
            {
                serve();
                return heard.gains > before;
            });
    };

    ASSERT_TRUE (answer_gain (1.0f));
    ASSERT_TRUE (pump_until (
        [&]
        {
            serve();
            return main->isConnected() && slider.isEnabled();
        }));

    // Typing: the value box is open.
    slider.showTextBox();
    // The slider gives no access to its value box, so it is looked up among the child components
    // as the one that is a label.
    juce::Label* box = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->isBeingEdited());
    ASSERT_TRUE (answer_gain (0.25f));
    EXPECT_EQ (slider.getValue(), 1.0);
    EXPECT_TRUE (box->isBeingEdited());
    // Passing true throws the typed text away, so closing the box neither changes the value nor
    // sends a gain.
    slider.hideTextBox (true);

    // Holding: a press on the fader that has not been let go.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    // The event's position and its mouse-down position are the same point, so this is a press
    // without any movement.
    const juce::MouseEvent press (mouse,
                                  centre,
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY,
                                  &slider,
                                  &slider,
                                  now,
                                  centre,
                                  now,
                                  1,
                                  false);
    slider.mouseDown (press);
    // The index is -1 when no thumb is held, so this makes sure that the press really began a drag
    // before an answer is tested against it.
    ASSERT_GE (slider.getThumbBeingDragged(), 0);
    ASSERT_TRUE (answer_gain (0.25f));
    EXPECT_EQ (slider.getValue(), 1.0);
    slider.mouseUp (press);

    ASSERT_TRUE (answer_gain (0.25f));
    EXPECT_EQ (slider.getValue(), 0.25);
    // Counted over the whole test: neither the typing, the holding nor the received gains have
    // sent anything to the renderer.
    EXPECT_EQ (renderer.count ("/orvn/master/gain"), 0);
}
} // namespace

namespace
{
// Saved when ORVN_SCREENSHOT_DIR names a folder: each page while a stand-in renderer answers
// every request, then while it is silent.
TEST_F (MainComponent_test, screenshots_of_every_page_live_and_silent)
{
    const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
    // An empty value counts as unset. The test is skipped and not passed, so the results show that
    // no pictures were made.
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "ORVN_SCREENSHOT_DIR is not set";
    const juce::File shots (folder);
    auto main = make_shown_main();

    auto scene = circle_scene (8, 0.3f);
    scene.oscSourceCount = 8;
    // OSC arguments are read by position, so the order of these calls is the layout of the
    // message. Each name is followed by the same run of values: a float, two integers, a float and
    // six integers.
    juce::OSCMessage player_state ("/orvn/player_state", 12.0f, 1, 0, 1, 1.0f, 0, 0, 0, 8, 25.0f);
    player_state.addInt32 (2);
    for (int k = 0; k < 4; ++k)
        player_state.addInt32 (0);
    for (const char* name : {"opening", "interlude"})
    {
        player_state.addString (name);
        player_state.addFloat32 (1.0f);
        for (int v : {0, 1})
            player_state.addInt32 (v);
        player_state.addFloat32 (95.0f);
        for (int v : {2, 8, 0, 0, 0, 0})
            player_state.addInt32 (v);
    }
    const std::pair<const char*, juce::OSCMessage> answers[] = {
        {"/orvn/get_master_gain", juce::OSCMessage ("/orvn/master_gain", 0.5f)},
        {"/orvn/get_master_muted", juce::OSCMessage ("/orvn/master_muted", 0)},
        {"/orvn/get_preset_list",
         juce::OSCMessage ("/orvn/preset_list",
                           juce::String ("Show"),
                           juce::String ("DEFAULT"),
                           juce::String ("Rehearsal"),
                           juce::String ("Show"))},
        {"/orvn/get_scene", scene_message (scene)},
        {"/orvn/get_player_state", player_state}};
    // Counts the requests dealt with for each address. Those that come while the renderer plays
    // silent are counted as well, so they aren't answered in one burst when it starts to answer
    // again.
    std::map<std::string, int> served;
    bool answering = true;
    const auto serve = [&]
    {
        for (const auto& [request, answer] : answers)
            for (const auto count = renderer.count (request); served[request] < count; ++served[request])
                if (answering)
                    renderer.reply (gain_reply_port(), answer);
        // Handled apart from the table, because a pong has to carry the value of the last ping
        // while the other answers are fixed.
        for (const auto count = renderer.count ("/orvn/ping"); served["/orvn/ping"] < count; ++served["/orvn/ping"])
            if (answering)
                renderer.reply (gain_reply_port(), juce::OSCMessage ("/orvn/pong", renderer.last_ping));
    };
    const char* names[] = {"presets", "scene", "player", "settings"};
    const auto save = [&] (int page, const char* state)
    {
        const auto image = main->createComponentSnapshot (main->getLocalBounds(), true, 1.0f);
        juce::FileOutputStream out (shots.getChildFile (juce::String ("remote-") + names[page] + "-" + state + ".png"));
        ASSERT_TRUE (out.openedOk());
        // JUCE opens an existing file for appending. Without going back to the start and cutting
        // the file off, a second run would add its picture behind the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    // Each page is left in silence, so the next one has to come alive from that state before its
    // first picture is taken.
    for (int page = 0; page < 4; ++page)
    {
        main->getTabs().setCurrentTabIndex (page);
        // The player disables itself inside its scaling frame.
        juce::Component* content = main->getTabs().getTabContentComponent (page);
        if (auto* player = dynamic_cast<orvn::remote::ScaledPlayerComponent*> (content))
            content = &player->getPlayer();
        answering = true;
        ASSERT_TRUE (pump_until (
            [&]
            {
                serve();
                // Pumping between two calls of serve() gives the page time to ask, receive its
                // answer and draw it before its state is checked.
                pump_for (300);
                serve();
                return main->isConnected() && content->isEnabled();
            }));
        save (page, "live");
        answering = false;
        ASSERT_TRUE (pump_until (
            [&]
            {
                serve();
                // The settings page stays enabled during silence and reports it through isAlive(),
                // so it needs a check of its own.
                auto* settings_page = dynamic_cast<orvn::remote::SettingsComponent*> (content);
                const bool page_silent = settings_page != nullptr ? !settings_page->isAlive() : !content->isEnabled();
                return !main->isConnected() && page_silent;
            }));
        // Gives the page time to settle after the change to silent before it is drawn.
        pump_for (200);
        save (page, "silent");
    }
}
} // namespace
