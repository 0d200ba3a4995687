/*
 * Runs the scene tab on the fixture's real processor and checks what ends up in the settings, the
 * proxies, the alerts and the tab's controls. A test usually stores settings before open(), since
 * the tab reads them as it is built, and calls close() at the end, since closing writes some of
 * them back. Time is driven by hand: fifty direct calls of timerCallback() stand for one second,
 * so the once-a-second work comes at a known call. The tab refers to its host and the alerts, so
 * it has to be destroyed before them.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "UI/Scene/Global_transform_setting.h"
#include "UI/Scene/SceneComponent.h"
#include "UI/Scene/Scene_preset_file.h"
#include "common/Log_capture.h"
#include "orvn_model/Model_serialisation.h"
#include "processor/Processor_fixture.h"
#include "ui/Message_loop.h"
#include "zk_utils/Settings_keys.h"

namespace scene_tab_test
{
namespace keys = zk::settings_keys;
namespace model = zk::orvane::model;

// A player in any state the tab may meet.
struct Set_player : Scene_player
{
    bool running = false, requested = false;
    double seconds = 0.0;
    std::size_t frames = 0;
    bool transport_running() const override { return running; }
    bool play_requested() const override { return requested; }
    double position_seconds() const override { return seconds; }
    std::size_t automation_frame_count() const override { return frames; }
};

// The processor as the tab's host, with the player swapped for a set one.
struct Host_with_player : Scene_tab_host
{
    // Keeps a reference, so the processor has to outlive the host. Only scene_player() answers
    // from here, which lets a test set player states without real playback.
    explicit Host_with_player (OrvaneAudioProcessor& p) : processor (p) {}
    void pump_osc_proxies() override { processor.pump_osc_proxies(); }
    Scene_editor_handler& scene_handler() override { return processor; }
    ORVNOSCServer& scene_osc_server() override { return processor.osc_server; }
    void apply_global_transform (const Transform& t) override { processor.apply_global_transform (t); }
    model::ScenePreset getPreset() const override { return processor.getPreset(); }
    bool is_restart_pending() const override { return processor.is_restart_pending(); }
    int input_channel_count() const override { return processor.input_channel_count(); }
    const Scene_player& scene_player() const override { return player; }

    OrvaneAudioProcessor& processor;
    Set_player player;
};

model::Source preset_source (const std::string& name, int channel)
{
    model::Source source;
    source.__set_name (name);
    source.__set_channel (channel);
    model::Position position;
    position.__set_x (0.25);
    position.__set_y (0.5);
    position.__set_z (-0.25);
    source.__set_position (position);
    return source;
}

class Scene_tab : public processor_test::Processor_fixture
{
protected:
    void SetUp() override { make(); }

    void TearDown() override
    {
        // The order matters: the tab goes while the processor and the alerts it refers to still
        // exist, then the message loop gets a turn for anything the closing posted, and only then
        // does the base fixture tear down the rest.
        tab.reset();
        orvn_test::pump (10);
        Processor_fixture::TearDown();
    }

    SceneComponent& open (Scene_tab_host* host = nullptr)
    {
        // make_unique builds the new tab before the assignment destroys an old one, so a test that
        // reopens calls close() first. Otherwise the new tab would read the settings before the
        // old one had written them.
        tab = std::make_unique<SceneComponent> (host != nullptr ? *host : *processor, *alerts);
        return *tab;
    }

    void close()
    {
        tab.reset();
        orvn_test::pump (10);
    }

    zk::Settings_file& user() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    std::size_t proxies()
    {
        const juce::ScopedLock lock (processor->osc_server.proxySources.lock);
        return processor->osc_server.proxySources.sources.size();
    }

    juce::File preset_file (const juce::String& name)
    {
        return SceneComponent::getPresetDirectory().getChildFile (name + ".ORVNScene");
    }

    void write_preset (const juce::String& name, const std::vector<model::Source>& sources)
    {
        model::ScenePreset preset;
        preset.__set_sources (sources);
        model::save (preset, preset_file (name).getFullPathName().toStdString());
    }

    bool run_until (const std::function<bool()>& done, int limit_ms = 10000)
    {
        // Each round polls the server if there is one, calls the timer once and runs the message
        // loop for 5 ms, and only then asks done(). A timeout returns false instead of failing, so
        // the caller has to assert the result.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds (limit_ms);
        while (std::chrono::steady_clock::now() < give_up)
        {
            if (processor->server != nullptr)
                processor->server->poll();
            tab->timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            if (done())
                return true;
        }
        return false;
    }

    std::unique_ptr<SceneComponent> tab;
};

struct Transform_case
{
    const char* stored; // null: absent
    Transform expected;
    const char* warning; // null: none
};

TEST_F (Scene_tab, the_stored_global_transform_reaches_the_server_and_the_renderer)
{
    const Transform identity;
    Transform turned;
    turned.sx = turned.sy = turned.sz = 2.0f;
    turned.ry = 90.0f;
    turned.tz = 1.0f;
    // Differs from the identity in sy alone, so a refused setting that keeps it can be told from
    // one that falls back to the identity. Its 3 is also the number the "keeping 3" warnings
    // quote.
    Transform no_y = identity;
    no_y.sy = 3.0f;
    // The nine fields are scale, rotation and translation, each in the order x, y, z: in
    // "2;2;2;0;90;0;0;0;1" the fifth is ry = 90 and the ninth tz = 1. A space and trailing letters
    // are tolerated, so "90abc" reads as 90. A semicolon after the ninth field refuses the text,
    // while a nan or an overflowing 1e999 is reported for its own field, where sy stays 3.
    const Transform_case cases[] = {
        {nullptr, identity, nullptr},
        {"2;2;2;0;90;0;0;0;1", turned, nullptr},
        {"2; 2;2;0;90abc;0;0;0;1", turned, nullptr},
        {"1;1;1;0;0;0;0;0;0;", no_y, "Warning: transform could not be parsed: 1;1;1;0;0;0;0;0;0;"},
        {"1;nan;1;0;0;0;0;0;0", no_y, "Warning: transform value \"nan\" is not a finite number, keeping 3"},
        {"1;1e999;1;0;0;0;0;0;0", no_y, "Warning: transform value \"1e999\" is not a finite number, keeping 3"},
    };
    for (const auto& c : cases)
    {
        if (c.stored != nullptr)
            user().setValue (keys::global_transform, c.stored);
        else
            user().removeValue (keys::global_transform);
        // What OSC set before: only a broken setting leaves it.
        processor->osc_server.globalTransform = no_y;
        Stream_capture clog;
        open();
        const auto& t = processor->osc_server.globalTransform;
        const auto& e = c.expected;
        EXPECT_TRUE (t.sx == e.sx && t.sy == e.sy && t.sz == e.sz && t.rx == e.rx && t.ry == e.ry && t.rz == e.rz &&
                     t.tx == e.tx && t.ty == e.ty && t.tz == e.tz)
            << (c.stored ? c.stored : "absent");
        if (c.warning != nullptr)
        {
            EXPECT_EQ (clog.lines(), std::vector<std::string>{c.warning});
        }
        else
        {
            EXPECT_TRUE (clog.lines().empty());
            EXPECT_TRUE (processor->get_global_transform().columns == e.toOpenGL().columns);
        }
        close();
    }
    user().removeValue (keys::global_transform);
    processor->osc_server.globalTransform = identity;
    open();
    close();
    EXPECT_EQ (user().getValue (keys::global_transform), "1;1;1;0;0;0;0;0;0");
}

TEST_F (Scene_tab, the_transform_is_written_with_six_significant_digits_unless_a_restart_is_pending)
{
    open();
    // 0.1f is really about 0.100000001 and 1.0f / 3.0f about 0.333333343. Six significant digits
    // turn them into 0.1 and 0.333333, and whole values such as 1 get no trailing zeros.
    processor->osc_server.globalTransform.sx = 0.1f;
    processor->osc_server.globalTransform.sy = 1.0f / 3.0f;
    processor->osc_server.globalTransform.tz = -2.5f;
    close();
    EXPECT_EQ (user().getValue (keys::global_transform), "0.1;0.333333;1;0;0;0;0;0;-2.5");

    user().setValue (keys::osc_count, 2);
    open();
    // Raised only after opening, so the tab has read its settings as usual. From now on closing
    // must store nothing: sx is 4 in memory, yet the text still begins with 0.1, and the count
    // stays 2.
    processor->restart_pending = true;
    processor->osc_server.globalTransform.sx = 4.0f;
    tab->oscSourcesSlider().setValue (1.0, juce::sendNotificationSync);
    close();
    EXPECT_EQ (user().getValue (keys::global_transform), "0.1;0.333333;1;0;0;0;0;0;-2.5");
    EXPECT_EQ (user().getIntValue (keys::osc_count), 2);
}

// The camera is stored within a second, as a crash would lose it otherwise, and when the page goes.
TEST_F (Scene_tab, the_scene_view_reads_its_camera_when_the_page_opens_and_writes_it_each_second_and_when_it_goes)
{
    user().setValue (keys::scene_editor_zoom, 0.5);
    user().setValue (keys::scene_editor_three_dee, true);
    open();
    EXPECT_EQ (tab->sceneEditor.get_zoom(), 0.5);
    for (const bool closing : {false, true})
    {
        // An absent number reads as 0 and an absent flag as false, so the 0.5 and true below can
        // only come from a new write, not from the values stored at the start.
        user().removeValue (keys::scene_editor_zoom);
        user().removeValue (keys::scene_editor_three_dee);
        if (closing)
            close();
        else
            for (int i = 0; i < 50; ++i)
                tab->timerCallback();
        EXPECT_EQ (user().getDoubleValue (keys::scene_editor_zoom), 0.5) << closing;
        EXPECT_TRUE (user().getBoolValue (keys::scene_editor_three_dee)) << closing;
        EXPECT_FALSE (user().needsToBeSaved()) << closing;
    }
}

// The proxies beyond the inputs wait for a device that has their channels: the stored count
// stays, the slider shows those that have one, and only the user's move of it sets a smaller one.
TEST_F (Scene_tab, the_stored_count_is_kept_whatever_the_inputs_and_the_slider_shows_those_that_exist)
{
    user().setValue (keys::osc_count, 5);
    // Zero inputs has to be the first case, since the test does not stop a device once it is
    // started. The slider shows max(1, inputs), so 1 and then 3, while all 5 proxies exist both
    // times.
    for (const int inputs : {0, 3})
    {
        if (inputs > 0)
            start_device (inputs, 2);
        open();
        EXPECT_EQ (proxies(), 5u) << inputs;
        EXPECT_EQ (tab->oscSourcesSlider().getMaximum(), std::max (1.0, double (inputs)));
        EXPECT_EQ (tab->oscSourcesSlider().getValue(), std::max (1.0, double (inputs)));
        for (int i = 0; i < 50; ++i)
            tab->timerCallback();
        EXPECT_EQ (user().getIntValue (keys::osc_count), 5) << inputs;
        close();
        EXPECT_EQ (user().getIntValue (keys::osc_count), 5) << inputs;
    }
    open();
    // The device from the last round still gives 3 inputs, so this moves the slider from 3 to 2. A
    // JUCE slider notifies only when its value changes, and a synchronous notification lets the
    // proxies be checked on the next line.
    tab->oscSourcesSlider().setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (proxies(), 2u);
    EXPECT_EQ (user().getIntValue (keys::osc_count), 2);
}

TEST_F (Scene_tab, a_saved_preset_of_live_sources_comes_back_as_proxies_claiming_their_channels)
{
    processor->start_networking();
    start_device (8, 2);
    apply (processor_test::make_setup ({0, 1}));
    // Names stay in the slots' 128-byte buffers, as the renderer keeps them.
    const auto name = [] (model::Source& s, const std::string& text)
    {
        // Written in place so that the string keeps its length, with zeros after the text.
        // Assigning the text would shrink the buffer. The text has to fit into the existing
        // length.
        std::fill (s.name.begin(), s.name.end(), '\0');
        std::copy (text.begin(), text.end(), s.name.begin());
    };
    for (int c = 0; c < 5; ++c)
        make_live (c, [&] (model::Source& s) { name (s, "S" + std::to_string (c)); });
    user().setValue (keys::osc_count, 1);
    open();
    tab->savePreset (preset_file ("five"), "five");
    EXPECT_EQ (user().getValue (keys::scene_preset_name), "five");
    ASSERT_TRUE (preset_file ("five").existsAsFile());

    // The names are overwritten after saving, so "S0" to "S4" can come back only out of the file.
    for (int c = 0; c < 5; ++c)
        make_live (c, [&] (model::Source& s) { name (s, "old"); });
    tab->selectedPresetChanged (preset_file ("five"), "five");
    EXPECT_EQ (tab->oscSourcesSlider().getValue(), 5.0);
    ASSERT_TRUE (run_until (
        [&]
        {
            // c_str() ends the comparison at the first zero; comparing the whole string would
            // include the zeros that fill the buffer and fail.
            for (int c = 0; c < 5; ++c)
                if (processor->get_sources()[std::size_t (c)].name.c_str() != "S" + std::to_string (c))
                    return false;
            return proxies() == 5;
        }));
    EXPECT_TRUE (alerts->warnings.empty());
    close();
    EXPECT_EQ (user().getIntValue (keys::osc_count), 5);
}

TEST_F (Scene_tab, a_broken_unreadable_or_unsaveable_preset_changes_nothing_and_says_why)
{
    start_device (8, 2);
    user().setValue (keys::osc_count, 3);
    user().setValue (keys::scene_preset_name, "kept");
    open();
    ASSERT_EQ (proxies(), 3u);

    const auto garbage = preset_file ("garbage");
    garbage.replaceWithText ("this is no preset at all, just some text of a reasonable length");
    const auto huge = preset_file ("huge");
    {
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        const std::string block (1 << 20, '\x0c');
        for (int i = 0; i < 5; ++i)
            out.write (block.data(), block.size());
    }
    for (const auto& file : {garbage, huge})
    {
        alerts->warnings.clear();
        // Refused: the preset bar keeps the preset in use.
        EXPECT_FALSE (tab->selectedPresetChanged (file, file.getFileNameWithoutExtension()));
        ASSERT_EQ (alerts->warnings.size(), 1u) << file.getFileName();
        EXPECT_EQ (alerts->warnings[0].first, "Failed to load scene preset");
        EXPECT_TRUE (alerts->warnings[0].second.startsWith (file.getFullPathName() + ": "));
        EXPECT_EQ (tab->oscSourcesSlider().getValue(), 3.0);
        orvn_test::pump (30);
        EXPECT_EQ (proxies(), 3u);
        EXPECT_EQ (user().getValue (keys::scene_preset_name), "kept");
    }

    alerts->warnings.clear();
    // /proc is made by the Linux kernel and takes no new folders, so saving here fails even for a
    // user with full rights.
    const auto nowhere = juce::File ("/proc/no-such-folder/x.ORVNScene");
    tab->savePreset (nowhere, "x");
    ASSERT_EQ (alerts->warnings.size(), 1u);
    EXPECT_EQ (alerts->warnings[0].first, "Failed to save scene preset");
    EXPECT_EQ (alerts->warnings[0].second, "filed to save to " + nowhere.getFullPathName());
    EXPECT_EQ (user().getValue (keys::scene_preset_name), "kept");
}

TEST_F (Scene_tab, entries_a_proxy_cannot_take_are_left_out_and_counted)
{
    start_device (8, 2);
    auto nan_gain = preset_source ("nan gain", 3);
    nan_gain.gain = std::numeric_limits<double>::quiet_NaN();
    auto inf_position = preset_source ("far", 4);
    inf_position.position.x = std::numeric_limits<double>::infinity();
    auto nan_colour = preset_source ("colour", 5);
    nan_colour.colour.red = std::numeric_limits<double>::quiet_NaN();
    // Of the eight entries, 256 and -1 are no usable channels, "twice" repeats channel 0, and
    // three hold a value that is not finite: six are left out. That leaves one source on channel 0
    // and "b" on channel 2.
    write_preset ("mixed",
                  {preset_source ("a", 0),
                   preset_source ("too high", 256),
                   preset_source ("negative", -1),
                   preset_source ("twice", 0),
                   nan_gain,
                   inf_position,
                   nan_colour,
                   preset_source ("b", 2)});
    open();
    EXPECT_TRUE (tab->selectedPresetChanged (preset_file ("mixed"), "mixed")) << "loaded in part";
    ASSERT_EQ (alerts->warnings.size(), 1u);
    EXPECT_TRUE (alerts->warnings[0].second.contains ("6 of its sources were left out"));
    EXPECT_TRUE (alerts->warnings[0].second.contains ("the other 2 were loaded"));
    EXPECT_EQ (tab->oscSourcesSlider().getValue(), 2.0);
    EXPECT_EQ (user().getValue (keys::scene_preset_name), "mixed");

    const auto read = decode_scene_preset (nullptr, 0);
    EXPECT_TRUE (read.failure.isNotEmpty());
}

TEST_F (Scene_tab, the_default_preset_written_at_the_first_start_keeps_the_remembered_name)
{
    user().setValue (keys::scene_preset_name, "mine");
    open();
    // savePreset() records the name it saves under, as an earlier test shows; writing the default
    // file must not, or "mine" would be lost.
    EXPECT_TRUE (preset_file ("DEFAULT").existsAsFile());
    EXPECT_EQ (user().getValue (keys::scene_preset_name), "mine");
}

TEST_F (Scene_tab, the_stored_preset_wins_over_the_stored_count_at_start)
{
    start_device (8, 2);
    std::vector<model::Source> seven;
    // Channels 0 to 6 all fit the 8 inputs, so the slider can show the full 7, which tells the
    // preset from the stored 3.
    for (int c = 0; c < 7; ++c)
        seven.push_back (preset_source ("P" + std::to_string (c), c));
    write_preset ("seven", seven);
    user().setValue (keys::osc_count, 3);
    user().setValue (keys::scene_preset_name, "seven");
    open();
    EXPECT_EQ (tab->oscSourcesSlider().getValue(), 7.0);
    orvn_test::pump (30);
    tab->timerCallback();
    EXPECT_EQ (proxies(), 7u);
}

struct Player_case
{
    bool running, requested;
    double seconds;
    std::size_t frames;
    bool users;
};

TEST_F (Scene_tab, once_a_second_presets_and_count_follow_the_player_and_the_proxies)
{
    start_device (4, 2);
    Host_with_player host (*processor);
    open (&host);
    // Without frames the player does not matter: the second row runs at 3.0 and the controls stay
    // open. With 10 frames only the row that is stopped, unrequested and at 0.0 leaves them open;
    // standing still at 2.0 or running from 0.0 closes them.
    const Player_case cases[] = {
        {false, false, 0.0, 0, true},
        {true, true, 3.0, 0, true},
        {true, true, 3.0, 10, false},
        {false, false, 2.0, 10, false},
        {true, false, 2.0, 10, false},
        {false, false, 0.0, 10, true},
        {true, true, 0.0, 10, false},
    };
    for (const auto& c : cases)
    {
        host.player.running = c.running;
        host.player.requested = c.requested;
        host.player.seconds = c.seconds;
        host.player.frames = c.frames;
        processor->osc_server.proxySources.setSourceCount (2);
        // The update falls on the fiftieth call: after 49 the slider must not show 2 yet, after
        // one more it must. A case makes 50 + 50 calls, so the next one starts at the beginning of
        // a second too.
        for (int i = 0; i < 49; ++i)
            tab->timerCallback();
        EXPECT_NE (tab->oscSourcesSlider().getValue(), 2.0);
        tab->timerCallback();
        EXPECT_EQ (tab->presetBar().isEnabled(), c.users) << c.frames << " " << c.seconds;
        EXPECT_EQ (tab->oscSourcesSlider().isEnabled(), c.users);
        EXPECT_EQ (tab->oscSourcesSlider().getValue(), 2.0);
        // A count a peer set is stored within the second, as the slider's own would be.
        EXPECT_EQ (user().getIntValue (keys::osc_count), 2);
        // Moves the slider off 2, without which the check after 49 calls would fail in the next
        // case.
        processor->osc_server.proxySources.setSourceCount (0);
        for (int i = 0; i < 50; ++i)
            tab->timerCallback();
        EXPECT_EQ (user().getIntValue (keys::osc_count), 0);
    }
    // The tab asks its host at closing, so it goes first.
    tab.reset();
}

TEST_F (Scene_tab, without_inputs_the_count_stays_disabled)
{
    open();
    for (int i = 0; i < 50; ++i)
        tab->timerCallback();
    EXPECT_FALSE (tab->oscSourcesSlider().isEnabled());
    EXPECT_EQ (tab->oscSourcesSlider().getMaximum(), 1.0);
    EXPECT_TRUE (tab->presetBar().isEnabled());
}

TEST_F (Scene_tab, typing_on_the_tab_filters_the_sources_and_command_keys_pass_on)
{
    open();
    tab->setVisible (true);
    tab->addToDesktop (0);
    const auto named = [] (const std::string& name) { return preset_source (name, 0); };
    EXPECT_TRUE (tab->keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_TRUE (tab->keyPressed (juce::KeyPress ('B', juce::ModifierKeys::shiftModifier, 'B')));
    EXPECT_EQ (tab->searchField().getText(), "aB");
    // The filter looks for the text anywhere in the name and ignores case: "Drab" and "ABC" both
    // contain "ab", while "BA" has the letters in the wrong order.
    EXPECT_TRUE (tab->sceneEditor.source_is_visible (named ("Drab")));
    EXPECT_TRUE (tab->sceneEditor.source_is_visible (named ("ABC")));
    EXPECT_FALSE (tab->sceneEditor.source_is_visible (named ("BA")));

    EXPECT_FALSE (tab->keyPressed (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 'q')));
    EXPECT_FALSE (tab->keyPressed (juce::KeyPress (juce::KeyPress::tabKey, {}, '\t')));
    EXPECT_EQ (tab->searchField().getText(), "aB");

    EXPECT_TRUE (tab->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (tab->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (tab->sceneEditor.source_is_visible (named ("BA")));
    tab->removeFromDesktop();
}

TEST_F (Scene_tab, the_edit_callout_shows_and_sets_the_global_transform)
{
    open();
    tab->setVisible (true);
    tab->addToDesktop (0);
    // Set before the editor opens, so its cells start from it. The cells follow the order of the
    // stored text: 4 is ry and 6 is tx.
    processor->osc_server.globalTransform.tx = 0.5f;
    tab->buttonClicked (&tab->editButton());
    auto* editor = tab->openTransformEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->cell (6).getText(), "0.50");

    editor->cell (4).setText ("+2.5", juce::sendNotificationSync);
    EXPECT_EQ (processor->osc_server.globalTransform.ry, 2.5f);
    Transform expected;
    expected.ry = 2.5f;
    expected.tx = 0.5f;
    EXPECT_TRUE (processor->get_global_transform().columns == expected.toOpenGL().columns);
    // The cell keeps what was typed until the next once-a-second update, which puts the value
    // there in its two-decimal form.
    EXPECT_EQ (editor->cell (4).getText(), "+2.5");
    for (int i = 0; i < 50; ++i)
        tab->timerCallback();
    EXPECT_EQ (editor->cell (4).getText(), "2.50");
    tab->removeFromDesktop();
}
} // namespace scene_tab_test
