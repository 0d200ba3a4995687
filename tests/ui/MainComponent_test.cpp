/*
 * Drives the main component over a real processor and checks what shows in its controls, what
 * arrives in the processor and what is kept in the settings. build() makes the processor if there
 * is none yet and puts a fresh component over it; tests that need stored settings or a device
 * beforehand call make() first. Values travel both ways: a control writes to the processor and the
 * settings, while a change made in the processor reaches the controls through the message loop, so
 * such tests pump it. The component uses the processor and has to be destroyed before it.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "UI/Engine/DeviceComponent.h"
#include "UI/Export/ExportComponent.h"
#include "UI/MainComponent.h"
#include "UI/Master_gain_text.h"
#include "UI/Mastering/MasteringComponent.h"
#include "UI/Player/PlayerComponent.h"
#include "UI/PresetsWithManagementComponent.h"
#include "UI/Scene/SceneComponent.h"
#include "UI/Setup/SetupComponent.h"
#include "processor/Processor_fixture.h"
#include "ui/Message_loop.h"

using namespace juce;

namespace
{
using orvn_test::pump;

// The application as the pages see it, recording what they ask of it.
struct Recorded_pages_application : Application_services
{
    int saves = 0;
    Recorded_alerts recorded;
    void saveApplicationState() override { ++saves; }
    zk::Alert_notifier& alerts() override { return recorded; }
};

// The main component over a real processor with recording mixers, in the theme, over
// temporary settings.
class Main_component : public processor_test::Processor_fixture
{
protected:
    Main_component()
    {
        LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        Typeface::clearTypefaceCache();
    }

    ~Main_component() override
    {
        LookAndFeel::setDefaultLookAndFeel (nullptr);
        Typeface::clearTypefaceCache();
    }

    void TearDown() override
    {
        // The component was built on a reference to the processor, so it goes before the base
        // class takes its fixture down.
        main.reset();
        Processor_fixture::TearDown();
    }

    // Uses the processor a test has already made, or makes one. The new component is constructed
    // before the assignment releases an old one, so a test that builds again calls main.reset()
    // first; otherwise two would exist for a moment.
    MainComponent& build()
    {
        if (processor == nullptr)
            make();
        main = std::make_unique<MainComponent> (application, *processor);
        main->setSize (1400, 900);
        return *main;
    }

    // Looks the instance up on each call, because a test deletes it to make the file be read
    // again; a reference kept across that would dangle.
    zk::Settings_file& settings() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    // The text box under the fader, edited as a user would: typed text, then Return.
    void typeIntoGainBox (const String& text)
    {
        Label* box = nullptr;
        for (auto* child : main->getMasterGainSlider().getChildren())
            if (auto* label = dynamic_cast<Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        // False keeps the typed text instead of discarding it, as Return does. A failed ASSERT
        // above leaves only this helper, not the test that calls it.
        box->hideEditor (false);
    }

    OrvnAirLookAndFeel lookAndFeel{Colour (0xff4c7aa8)};
    Recorded_pages_application application;
    std::unique_ptr<MainComponent> main;
};

TEST_F (Main_component, lays_out_tabs_fader_info_overlay_and_mute_at_1400_by_900)
{
    auto& component = build();
    // The 1400 pixels split into 1350 for the tabs and 50 for the fader column. The overlay begins
    // at x = 50, right of the tab bar, and its 1300 pixels end where the fader begins.
    EXPECT_EQ (component.getTabs().getBounds(), Rectangle<int> (0, 0, 1350, 900));
    EXPECT_EQ (component.getMasterGainSlider().getBounds(), Rectangle<int> (1350, 50, 50, 850));
    EXPECT_EQ (component.getInfoButton().getBounds(), Rectangle<int> (5, 855, 40, 40));
    EXPECT_EQ (component.getHelpOverlay().getBounds(), Rectangle<int> (50, 0, 1300, 900));
    EXPECT_EQ (component.getMuteButton().getBounds(), Rectangle<int> (1360, 8, 32, 32));
    EXPECT_FALSE (component.getHelpOverlay().isVisible());
    EXPECT_EQ (component.getTabs().getOrientation(), TabbedButtonBar::TabsAtLeft);
    EXPECT_EQ (component.getTabs().getTabBarDepth(), 50);
    // A drag over the fader's height covers the whole range.
    EXPECT_EQ (component.getMasterGainSlider().getMouseDragSensitivity(), 850);
    // The client talks to this processor's own OSC server.
    EXPECT_GT (processor->osc_server.listening_port(), 0);
    EXPECT_NE (component.getOSCClient().getLocalPort(), 0);
}

TEST_F (Main_component, the_seven_pages_in_order_with_their_colours_and_their_own_look_and_feel)
{
    auto& component = build();
    struct Expected
    {
        const char* name;
        uint32 colour;
        std::function<bool (Component*)> is_page;
    };
    const Expected table[] = {
        {"PRESETS", 0xff2bc27c, [] (Component* c) { return dynamic_cast<PresetsWithManagementComponent*> (c); }},
        {"IN : OUT", 0xff6a7b80, [] (Component* c) { return dynamic_cast<DeviceComponent*> (c); }},
        {"SCENE", 0xff00b2b0, [] (Component* c) { return dynamic_cast<SceneComponent*> (c); }},
        {"SPEAKERS", 0xffb2c217, [] (Component* c) { return dynamic_cast<SetupComponent*> (c); }},
        {"EQ", 0xff4c7aa8, [] (Component* c) { return dynamic_cast<MasteringComponent*> (c); }},
        {"RECORD", 0xffe93356, [] (Component* c) { return dynamic_cast<ExportComponent*> (c); }},
        {"PLAYER", 0xffcaae15, [] (Component* c) { return dynamic_cast<PlayerComponent*> (c); }},
    };
    auto& tabs = component.getTabs();
    ASSERT_EQ (tabs.getNumTabs(), 7);
    for (int index = 0; index < 7; ++index)
    {
        const auto& expected = table[index];
        auto* page = tabs.getTabContentComponent (index);
        EXPECT_EQ (tabs.getTabNames()[index], expected.name);
        EXPECT_TRUE (expected.is_page (page)) << expected.name;
        EXPECT_EQ (tabs.getTabBackgroundColour (index), Colour (expected.colour)) << expected.name;
        auto* button = tabs.getTabbedButtonBar().getTabButton (index);
        EXPECT_EQ (button->findColour (TextButton::buttonOnColourId), Colour (expected.colour)) << expected.name;
        EXPECT_EQ (button->findColour (TabbedButtonBar::frontTextColourId), Colours::white) << expected.name;
        // The page's controls take its tab's colour; the main component keeps the default.
        EXPECT_NE (&page->getLookAndFeel(), &lookAndFeel) << expected.name;
        EXPECT_EQ (page->getLookAndFeel().findColour (TextButton::buttonOnColourId), Colour (expected.colour))
            << expected.name;
    }
    EXPECT_EQ (&component.getMasterGainSlider().getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (component.getHelpOverlay().getLookAndFeel().findColour (TextButton::buttonOnColourId),
               Colour (0xffa1a1a1));
}

TEST_F (Main_component, the_stored_tab_is_selected_and_the_shown_one_stored_when_it_goes)
{
    struct Case
    {
        const char* stored;
        int selected;
    };
    // Tab indexes start at 0, so a stored 3 selects the fourth page, SPEAKERS. 9 lies beyond the
    // seven pages and leaves none selected, which is -1.
    const Case cases[] = {{nullptr, MainComponent::presetsTab}, {"3", MainComponent::speakersTab}, {"9", -1}};
    // The settings must be there before the component is built, as it reads the stored tab then.
    make();
    for (const auto& c : cases)
    {
        if (c.stored == nullptr)
            settings().removeValue ("main_window_active_tab");
        else
            settings().setValue ("main_window_active_tab", c.stored);
        build();
        EXPECT_EQ (main->getTabs().getCurrentTabIndex(), c.selected) << (c.stored ? c.stored : "none stored");
        // EQ differs from every stored value in the table, so the check after the reset proves a
        // new write.
        main->getTabs().setCurrentTabIndex (MainComponent::eqTab);
        main.reset();
        // The fallback -2 is no tab index, so a missing entry fails the comparison.
        EXPECT_EQ (settings().getIntValue ("main_window_active_tab", -2), MainComponent::eqTab);
    }

    // A loaded preset has replaced the settings: the going window leaves them alone.
    settings().removeValue ("main_window_active_tab");
    build();
    processor->restart_pending = true;
    main.reset();
    EXPECT_FALSE (settings().containsKey ("main_window_active_tab"));
}

TEST_F (Main_component, tab_and_shift_tab_both_move_to_the_next_tab_and_wrap_round)
{
    auto& component = build();
    auto& tabs = component.getTabs();
    struct Case
    {
        int from;
        KeyPress key;
        int to;
    };
    // The last tab, PLAYER, wraps to the first, PRESETS. With Shift the step still goes forward:
    // from SCENE to SPEAKERS, not back to IN : OUT.
    const Case cases[] = {
        {MainComponent::playerTab, KeyPress (KeyPress::tabKey), MainComponent::presetsTab},
        {MainComponent::playerTab,
         KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0),
         MainComponent::presetsTab},
        {MainComponent::sceneTab,
         KeyPress (KeyPress::tabKey, ModifierKeys::shiftModifier, 0),
         MainComponent::speakersTab},
        {MainComponent::presetsTab, KeyPress (KeyPress::tabKey), MainComponent::deviceTab},
    };
    for (const auto& c : cases)
    {
        tabs.setCurrentTabIndex (c.from);
        EXPECT_TRUE (component.keyPressed (c.key));
        EXPECT_EQ (tabs.getCurrentTabIndex(), c.to) << c.from << " " << c.key.getTextDescription();
    }
    // Other keys travel on to the window.
    EXPECT_FALSE (component.keyPressed (KeyPress ('3')));
    EXPECT_FALSE (component.keyPressed (KeyPress (KeyPress::escapeKey)));
    EXPECT_EQ (tabs.getCurrentTabIndex(), MainComponent::deviceTab);
}

TEST_F (Main_component, ctrl_1_to_8_are_taken_by_key_code_so_x11s_ctrl_8_and_the_keypad_work)
{
    auto& component = build();
    auto& tabs = component.getTabs();
    const auto ctrl = ModifierKeys::commandModifier;
    struct Case
    {
        KeyPress key;
        int tab; // -1: the info screen
    };
    const Case cases[] = {
        {KeyPress ('1', ctrl, '1'), MainComponent::presetsTab},
        {KeyPress ('3', ctrl, '3'), MainComponent::sceneTab},
        // X11 sends Ctrl+2 as NUL and Ctrl+7 as 0x1f; the key code is still the digit.
        {KeyPress ('2', ctrl, 0), MainComponent::deviceTab},
        {KeyPress ('7', ctrl, 0x1f), MainComponent::playerTab},
        {KeyPress (KeyPress::numberPad5, ctrl, 0), MainComponent::eqTab},
        {KeyPress ('8', ctrl, '8'), -1},
        {KeyPress (0x7f, ctrl, 0x7f), -1},
        {KeyPress (KeyPress::numberPad8, ctrl, 0), -1},
    };
    for (const auto& c : cases)
    {
        // No case in the table selects SPEAKERS, so a key that does nothing cannot pass.
        tabs.setCurrentTabIndex (MainComponent::speakersTab);
        // The three cases for the info screen toggle it in turn, so each is compared with the
        // state just before it rather than with a fixed one.
        const bool overlayBefore = component.getHelpOverlay().isVisible();
        EXPECT_TRUE (component.keyPressed (c.key)) << c.key.getKeyCode();
        if (c.tab >= 0)
            EXPECT_EQ (tabs.getCurrentTabIndex(), c.tab) << c.key.getKeyCode();
        else
            EXPECT_NE (component.getHelpOverlay().isVisible(), overlayBefore) << c.key.getKeyCode();
    }
    // Not a shortcut: no Ctrl, another modifier with it, or a digit beyond 8.
    for (const auto& key : {KeyPress ('1'),
                            KeyPress ('1', ModifierKeys (ctrl | ModifierKeys::shiftModifier), 0),
                            KeyPress ('1', ModifierKeys::altModifier, 0),
                            KeyPress ('9', ctrl, '9'),
                            KeyPress (0x7f)})
    {
        tabs.setCurrentTabIndex (MainComponent::speakersTab);
        EXPECT_FALSE (component.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (tabs.getCurrentTabIndex(), MainComponent::speakersTab);
    }
}

TEST_F (Main_component, commands_100_to_107_show_the_tabs_and_toggle_the_info_screen)
{
    auto& component = build();
    Array<CommandID> ids;
    component.getAllCommands (ids);
    ASSERT_EQ (ids.size(), 8);
    const auto command = ModifierKeys::commandModifier;
    struct Expected
    {
        const char* name;
        const char* description;
        std::vector<KeyPress> keys;
    };
    // Row n belongs to command 100 + n. The order of the keys counts too, as the lists are
    // compared as vectors; only ABOUT has two.
    const Expected table[] = {
        {"PRESETS", "Show PRESETS tab", {KeyPress ('1', command, 0)}},
        {"IN : OUT", "Show IN : OUT tab", {KeyPress ('2', command, 0)}},
        {"SCENE", "Show SCENE tab", {KeyPress ('3', command, 0)}},
        {"SPEAKERS", "Show SPEAKERS tab", {KeyPress ('4', command, 0)}},
        {"EQ", "Show EQ tab", {KeyPress ('5', command, 0)}},
        {"RECORD", "Show RECORD tab", {KeyPress ('6', command, 0)}},
        {"PLAYER", "Show PLAYER tab", {KeyPress ('7', command, 0)}},
        {"ABOUT", "Show info screen", {KeyPress ('8', command, 0), KeyPress ('i', command, 0)}},
    };
    for (int index = 0; index < 8; ++index)
    {
        EXPECT_EQ (ids[index], 100 + index);
        ApplicationCommandInfo info (ids[index]);
        component.getCommandInfo (ids[index], info);
        EXPECT_EQ (info.shortName, table[index].name);
        EXPECT_EQ (info.description, table[index].description);
        EXPECT_EQ (info.categoryName, "Tabs");
        EXPECT_EQ (std::vector<KeyPress> (info.defaultKeypresses.begin(), info.defaultKeypresses.end()),
                   table[index].keys)
            << table[index].name;
    }

    // Asks for the command info anew on each call, because the tick follows the tab or overlay
    // state at the time of asking.
    const auto ticked = [&component] (CommandID id)
    {
        ApplicationCommandInfo info (id);
        component.getCommandInfo (id, info);
        return (info.flags & ApplicationCommandInfo::isTicked) != 0;
    };
    EXPECT_TRUE (ticked (100));
    // Command ids are 100 plus the tab index, so 102 is index 2, SCENE. The tick moves with the
    // selection.
    EXPECT_TRUE (component.perform (ApplicationCommandTarget::InvocationInfo (102)));
    EXPECT_EQ (component.getTabs().getCurrentTabIndex(), MainComponent::sceneTab);
    EXPECT_TRUE (ticked (102));
    EXPECT_FALSE (ticked (100));

    EXPECT_FALSE (ticked (107));
    EXPECT_TRUE (component.perform (ApplicationCommandTarget::InvocationInfo (107)));
    EXPECT_TRUE (component.getHelpOverlay().isVisible());
    EXPECT_TRUE (ticked (107));
    // The overlay counts as visible at once, but its alpha gets 700 ms to reach 1. Hiding, checked
    // below without a pump, takes effect immediately.
    pump (700);
    EXPECT_FLOAT_EQ (component.getHelpOverlay().getAlpha(), 1.0f);
    EXPECT_TRUE (component.perform (ApplicationCommandTarget::InvocationInfo (107)));
    EXPECT_FALSE (component.getHelpOverlay().isVisible());
    EXPECT_FALSE (ticked (107));
}

TEST_F (Main_component, the_info_button_opens_and_closes_the_help_overlay)
{
    auto& component = build();
    component.getInfoButton().triggerClick();
    // The click is posted, not run on the spot, so the overlay changes only once the loop has been
    // pumped.
    pump (50);
    EXPECT_TRUE (component.getHelpOverlay().isVisible());
    component.getInfoButton().triggerClick();
    pump (50);
    EXPECT_FALSE (component.getHelpOverlay().isVisible());
}

TEST (master_gain_text, shows_decibels_with_one_decimal_and_reads_them_back_as_gains)
{
    // A gain g shows as 20 * log10 (g): 2.0 gives 6.02, shown as +6.0, and 15.8489 gives 24. A
    // gain of 0.00001 is -100 dB and already reads -INF, as do zero and negative gains, which have
    // no logarithm.
    const std::pair<double, const char*> shown[] = {
        {1.0, "0.0"},
        {2.0, "+6.0"},
        {0.5, "-6.0"},
        {15.848933219909668, "+24.0"},
        {0.00001, "-INF"},
        {0.000001, "-INF"},
        {0.0, "-INF"},
        {-1.0, "-INF"},
    };
    for (const auto& [gain, text] : shown)
        EXPECT_EQ (master_gain_text::from_gain (gain), text) << gain;

    // The way back is 10 ^ (dB / 20): 6 gives 1.99526, not the 2.0 that is shown as +6.0, so a
    // round trip is exact only to the shown decimal. A unit after the number is ignored, and an
    // empty text means 0 dB, a gain of 1.
    const std::pair<const char*, double> read[] = {
        {"6", 1.9952623149688795},
        {"+6.0", 1.9952623149688795},
        {"-6 dB", 0.5011872336272722},
        {"0", 1.0},
        {"-INF", 0.0},
        {"-200", 0.0},
        {"-300", 0.0},
        {"nan", 0.0},
        {"", 1.0},
        // An exponent past an int: 0 dB, read without the framework's overflow.
        {"1e-4294967297", 1.0},
    };
    for (const auto& [text, gain] : read)
        EXPECT_NEAR (master_gain_text::to_gain (text), gain, 1e-9) << '"' << text << '"';
}

TEST_F (Main_component, gain_typed_into_the_box_reaches_the_processor_clamped_to_the_fader_range)
{
    build();
    auto& slider = main->getMasterGainSlider();
    // This skew puts unity in the middle of the travel: with a range from 0 to 15.8489, log (0.5)
    // / log (1 / 15.8489) is 0.2509.
    EXPECT_NEAR (slider.getSkewFactor(), 0.2509, 0.0001);
    EXPECT_EQ (slider.getMaximum(), 15.848933219909668);
    // 30 dB would be a gain of 31.6 and is held at the maximum, 15.8489, which is +24 dB. The last
    // entry, 0 dB, sets up the text check after the loop.
    const std::pair<const char*, double> cases[] = {
        {"6", 1.99526}, {"-INF", 0.0}, {"-300", 0.0}, {"30", 15.848933219909668}, {"0", 1.0}};
    for (const auto& [text, gain] : cases)
    {
        typeIntoGainBox (text);
        EXPECT_NEAR (static_cast<double> (processor->master_gain.getValue()), gain, 1e-5) << text;
        EXPECT_NEAR (settings().getDoubleValue ("masterGain", -1.0), gain, 1e-5) << text;
    }
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "0.0");
}

TEST_F (Main_component, a_double_click_on_the_fader_returns_to_unity)
{
    build();
    auto& slider = main->getMasterGainSlider();
    // Moves the fader off 1.0 first, so that the double click has something to reset.
    slider.setValue (0.25, sendNotificationSync);
    const Point<float> at (25.0f, 400.0f);
    const auto now = Time::getCurrentTime();
    // A hand-made event with a click count of 2, given straight to the slider, so no real pointer
    // or message loop is involved.
    const MouseEvent doubleClick (Desktop::getInstance().getMainMouseSource(),
                                  at,
                                  ModifierKeys(),
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  &slider,
                                  &slider,
                                  now,
                                  at,
                                  now,
                                  2,
                                  false);
    slider.mouseDoubleClick (doubleClick);
    EXPECT_EQ (slider.getValue(), 1.0);
    EXPECT_EQ (static_cast<double> (processor->master_gain.getValue()), 1.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "0.0");
}

TEST_F (Main_component, gain_and_mute_set_through_the_processor_move_the_controls_without_their_callbacks)
{
    build();
    // With both keys gone after building, their return would show that a control's callback has
    // run.
    settings().removeValue ("masterGain");
    settings().removeValue ("masterMute");
    // As the OSC server sets them.
    processor->master_gain = 0.5;
    processor->master_mute = true;
    // JUCE Value listeners are told asynchronously, so the controls follow only once the loop
    // runs.
    pump (100);
    EXPECT_EQ (main->getMasterGainSlider().getValue(), 0.5);
    EXPECT_TRUE (main->getMuteButton().getToggleState());
    EXPECT_FALSE (settings().containsKey ("masterGain"));
    EXPECT_FALSE (settings().containsKey ("masterMute"));
}

TEST_F (Main_component, a_fader_drag_writes_the_file_at_most_once_a_second_and_the_last_value_reaches_it)
{
    build();
    const auto file = settings().getFile();
    auto& slider = main->getMasterGainSlider();
    // A drag of 100 steps over about 1.5 s, then a mute click.
    // Nanosecond file times: JUCE's are whole seconds and would hide extra writes.
    const auto modified = [&]
    {
        std::error_code error;
        // The overload with an error code does not throw for a file that is not there yet; its
        // first appearance then counts as a write.
        return std::filesystem::last_write_time (file.getFullPathName().toStdString(), error);
    };
    int writes = 0;
    auto written = modified();
    const auto started = juce::Time::getMillisecondCounter();
    for (int step = 1; step <= 100; ++step)
    {
        // Runs from 0.02 to 2.0 in steps of 0.02, so step 100 leaves a gain of exactly 2.0, which
        // is checked below.
        slider.setValue (step / 50.0, sendNotificationSync);
        pump (15);
        if (modified() != written)
        {
            ++writes;
            written = modified();
        }
    }
    main->getMuteButton().triggerClick(); // delivered by the message loop
    pump (20);
    // The time actually taken sets the limit, so a slow machine does not fail: 1.6 s allows 1 + 1
    // = 2 writes.
    const auto seconds = (juce::Time::getMillisecondCounter() - started) / 1000.0;
    EXPECT_LE (writes, static_cast<int> (seconds) + 1) << seconds << " s";
    EXPECT_EQ (static_cast<double> (processor->master_gain.getValue()), 2.0);
    EXPECT_TRUE (static_cast<bool> (processor->master_mute.getValue()));

    // The last values reach the disk within the second.
    pump (1200);
    // Drops the settings held in memory, so the next settings() call reads the values from the
    // file.
    zk::AppProperties::deleteInstance();
    EXPECT_DOUBLE_EQ (settings().getDoubleValue ("masterGain", -1.0), 2.0);
    EXPECT_TRUE (settings().getBoolValue ("masterMute", false));
}

TEST_F (Main_component, the_mute_button_says_its_shortcut)
{
    build();
    EXPECT_EQ (main->getMuteButton().getTooltip(), "Mutes all output ctrl + M");
    EXPECT_FALSE (main->getMuteButton().getToggleState());
    EXPECT_TRUE (main->getMuteButton().getClickingTogglesState());
}

TEST_F (Main_component, a_setup_change_shows_on_the_speakers_page_at_once_and_in_the_scene_view_a_second_later)
{
    make();
    start_device (1, 10);
    // One loudspeaker: the speaker group listens from its centre, which no default has.
    apply (processor_test::make_setup ({0}, {1}));
    build();
    auto& setup_page = *main->findPage<SetupComponent>();
    auto& scene_view = main->findPage<SceneComponent>()->sceneEditor;

    // The speakers page is served within this call, so it is checked without a pump; the scene
    // view must still have none.
    main->notifysetupChanged();
    EXPECT_EQ (setup_page.setups_received(), 1);
    EXPECT_EQ (setup_page.shown_setup(), processor->get_speaker_setup (false));
    EXPECT_EQ (scene_view.setups_received(), 0);

    // 700 ms lies before the delayed update, and 700 + 600 = 1300 ms after it, which brackets a
    // delay of about a second.
    pump (700);
    EXPECT_EQ (scene_view.setups_received(), 0) << "not before about a second";
    pump (600);
    ASSERT_EQ (scene_view.setups_received(), 1);
    // The two pages are compared with different setups: the speakers page with get_speaker_setup
    // (false), the scene view with get_speaker_setup (true).
    EXPECT_EQ (scene_view.shown_setup(), processor->get_speaker_setup (true));
    EXPECT_EQ (scene_view.shown_listener(), mixers->speaker_mixer().center_point);
}

TEST_F (Main_component, a_setup_refresh_due_after_the_component_is_gone_touches_nothing)
{
    build();
    main->notifysetupChanged();
    // Short enough that the delayed refresh is still waiting when the component is destroyed.
    pump (100);
    main.reset();
    // A late call into the freed component is an error under the address sanitizer; without
    // it, the next component often takes the freed place and would receive the call.
    build();
    // Outlasts the delay of about a second. The count must stay 0, as building a component asks
    // for no refresh of its own.
    pump (1300);
    EXPECT_EQ (main->findPage<SceneComponent>()->sceneEditor.setups_received(), 0);
}
} // namespace
