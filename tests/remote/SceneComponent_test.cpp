// The SCENE page under a display, fed crafted scenes by a scripted renderer.
#include <cstdlib>
#include <limits>
#include <optional>

#include "Remote_fixture.h"
#include "Scene/SceneComponent.h"
#include "Scene_test_support.h"
#include "zk_utils/AppProperties.h"

namespace scene_page_test
{
using namespace remote_test;
using orvn::remote::SceneComponent;

class Scene_page : public Remote_fixture
{
protected:
    void SetUp() override
    {
        Remote_fixture::SetUp();
        client.connect ("127.0.0.1", 1528);
        window.setSize (1480, 860);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        make_page();
    }

    void make_page (orvn::remote::OSCSceneEditorHandler::Clock now = []
                    { return juce::Time::getMillisecondCounterHiRes(); })
    {
        page.reset();
        page = std::make_unique<SceneComponent> (client, std::move (now));
        page->setLookAndFeel (&lookAndFeel);
        page->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*page);
    }

    void TearDown() override
    {
        answering.stopTimer();
        page.reset();
        window.removeFromDesktop();
    }

    void send (const orvn::Scene& scene) { renderer.reply (client.getLocalPort(), scene_message (scene)); }

    // Sends the scene and waits until the page holds it.
    void deliver (const orvn::Scene& scene)
    {
        answering.last = scene;
        const auto before = handled;
        send (scene);
        ASSERT_TRUE (pump_until ([&] { return handled > before; }));
    }

    // Answers the page's requests for the scene with the scene delivered last, as a renderer
    // does: a page that hears nothing for a second disables itself, and a disabled page takes
    // the focus from the search field's editor, which then closes; a loaded machine reaches
    // that second between a test's steps. Off until started.
    struct Answering : juce::Timer
    {
        explicit Answering (Scene_page& test_) : test (test_) {}
        void timerCallback() override
        {
            const auto asked = test.renderer.count ("/orvn/get_scene");
            if (asked != answered && last)
            {
                sent_at = juce::Time::getMillisecondCounterHiRes();
                test.send (*last);
            }
            answered = asked;
        }
        Scene_page& test;
        std::optional<orvn::Scene> last;
        int answered = 0;
        // Taken before each answer is sent, so no later than the page's own time of it.
        double sent_at = 0.0;
    } answering{*this};

    void keep_answering() { answering.startTimer (20); }

    juce::Component window;
    std::unique_ptr<SceneComponent> page;
    int handled = 0;
    struct Counter : orvn::ORVNOSCClient::Listener
    {
        explicit Counter (int& n) : count (n) {}
        void sceneReceived (const orvn::Scene&) override { ++count; }
        int& count;
    } counter{handled};
    struct Registration
    {
        Registration (orvn::ORVNOSCClient& c, Counter& l) : client (c), listener (l) { client.addListener (&listener); }
        ~Registration() { client.removeListener (&listener); }
        orvn::ORVNOSCClient& client;
        Counter& listener;
    } registration{client, counter};
};

TEST_F (Scene_page, asks_for_the_scene_every_40_ms_only_while_it_shows)
{
    renderer.reset();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/get_scene") >= 10; }));
    // A loaded machine runs timers late, never early.
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LE (renderer.count ("/orvn/get_scene"), static_cast<int> (elapsed / 40.0) + 2) << elapsed << " ms";

    page->setVisible (false);
    pump_for (100);
    renderer.reset();
    pump_for (500);
    EXPECT_EQ (renderer.count ("/orvn/get_scene"), 0);
}

// The renderer answers the page's requests, falls silent, then answers again. A scene that
// reaches the page just before a stall of over a second (a loaded machine's) is a second old at
// the page's next look: the answers that keep coming enable it, as a renderer's do.
TEST_F (Scene_page, is_disabled_a_second_after_the_last_scene_and_enabled_by_the_next)
{
    ASSERT_TRUE (pump_until ([&] { return !page->isEnabled(); }));
    answering.last = circle_scene (4);
    keep_answering();
    ASSERT_TRUE (pump_until ([&] { return page->isEnabled(); }));
    answering.stopTimer();
    const auto last = answering.sent_at;
    ASSERT_TRUE (pump_until ([&] { return !page->isEnabled(); }));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - last, 1000.0);
    keep_answering();
    ASSERT_TRUE (pump_until ([&] { return page->isEnabled(); }));
}

// A stall of the remote (its first keystroke in the search field took seconds on a slow
// build) holds back the renderer's answers too: afterwards the renderer has the usual second
// to answer before the page is disabled, which would take an open search field's editor away.
TEST_F (Scene_page, after_a_stall_of_the_remote_the_renderer_has_a_second_to_answer_before_the_page_is_disabled)
{
    double clock = 10000.0;
    make_page ([&] { return clock; });
    // Ticked by the test, on its clock.
    page->stopTimer();
    const auto tick = [&] (double ms)
    {
        clock += ms;
        page->timerCallback();
        return page->isEnabled();
    };
    const auto scene = scene_of ({osc_source (1, {}, "Cyan lead")});
    page->getHandler().sceneReceived (scene);
    // The first stall comes before the page's first tick.
    for (const double stall : {1500.0, 5000.0})
    {
        SCOPED_TRACE (stall);
        EXPECT_TRUE (tick (stall));
        for (int after = 40; after < 1000; after += 40)
            EXPECT_TRUE (tick (40)) << after << " ms after the stall";
        EXPECT_FALSE (tick (40)) << "a second after the stall";
        page->getHandler().sceneReceived (scene);
        EXPECT_TRUE (tick (40));
    }
    // Without a stall, a second after the last scene.
    page->getHandler().sceneReceived (scene);
    for (int after = 40; after < 1000; after += 40)
        EXPECT_TRUE (tick (40)) << after << " ms after the scene";
    EXPECT_FALSE (tick (40));
}

TEST_F (Scene_page, the_search_field_filters_names_at_each_keystroke_ignoring_case)
{
    keep_answering();
    deliver (scene_of ({osc_source (1, {}, "Cyan lead"),
                        osc_source (2, {}, "bass"),
                        osc_source (3, {}, "MAGENTA CYAN"),
                        osc_source (4, {}, "cy")}));
    auto visible = [&]
    {
        juce::StringArray names;
        for (const auto& s : page->getHandler().get_sources())
            if (page->getSceneEditor().source_is_visible (s))
                names.add (s.name);
        return names.joinIntoString (",");
    };
    EXPECT_EQ (visible(), "Cyan lead,bass,MAGENTA CYAN,cy");

    ASSERT_TRUE (pump_until ([&] { return page->isEnabled(); }));
    page->getSearchField().showEditor();
    // The label deletes its editor when the editor loses the keyboard focus: watched, so that
    // shows as a failure, not a read of freed memory.
    juce::Component::SafePointer<juce::TextEditor> editor (page->getSearchField().getCurrentTextEditor());
    ASSERT_NE (editor, nullptr);
    // The editor takes the keyboard focus only while its window has the display's, which a
    // loaded display gives late; an editor without it is closed by the label at the first key.
    ASSERT_TRUE (pump_until (
        [&]
        {
            if (editor != nullptr && !editor->hasKeyboardFocus (false))
                editor->grabKeyboardFocus();
            return editor != nullptr && editor->hasKeyboardFocus (false);
        }));
    bool disabled_meanwhile = false;
    const char* after[] = {"Cyan lead,MAGENTA CYAN,cy", "Cyan lead,MAGENTA CYAN,cy", "Cyan lead,MAGENTA CYAN"};
    int k = 0;
    for (const char key : juce::String ("cYa"))
    {
        // The editor tells its listeners of a change through the message loop.
        ASSERT_NE (editor, nullptr) << "editor closed before key " << k
                                    << (disabled_meanwhile ? ", the page was disabled meanwhile" : "");
        editor->keyPressed (juce::KeyPress (key, {}, key));
        EXPECT_TRUE (pump_until (
            [&]
            {
                disabled_meanwhile = disabled_meanwhile || !page->isEnabled();
                return visible() == after[k];
            }))
            << "after key " << k << ": " << visible();
        ++k;
    }
    ASSERT_NE (editor, nullptr) << "editor closed before Return";
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pump_until ([&] { return page->getSearchField().getText() == "cYa"; }));
    EXPECT_EQ (visible(), "Cyan lead,MAGENTA CYAN");
    page->getSearchField().setText ({}, juce::sendNotificationSync);
    EXPECT_EQ (visible(), "Cyan lead,bass,MAGENTA CYAN,cy");
}

TEST_F (Scene_page, a_count_from_the_renderer_sets_the_slider_silently_and_the_user_s_count_is_sent)
{
    deliver (scene_of ({}, {}, 12));
    EXPECT_EQ (page->getOscSourcesSlider().getValue(), 12.0);
    pump_for (100);
    EXPECT_EQ (renderer.count ("/orvn/source/count"), 0);
    EXPECT_EQ (page->getOscSourcesSlider().getMaximum(), 64.0);

    page->getOscSourcesSlider().setValue (5.0, juce::sendNotificationSync);
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/source/count") == 1; }));
    const auto sent = renderer.of ("/orvn/source/count").front();
    ASSERT_EQ (sent.size(), 1);
    ASSERT_TRUE (sent[0].isInt32());
    EXPECT_EQ (sent[0].getInt32(), 5);
}

TEST_F (Scene_page, edit_opens_the_transform_at_its_defaults_then_follows_scenes_and_sends_nine_numbers)
{
    page->getEditButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return page->getTransformEditor() != nullptr && page->getCallOut() != nullptr; }));
    auto& editor = *page->getTransformEditor();
    auto texts = [&]
    {
        juce::StringArray all;
        for (int k = 0; k < 9; ++k)
            all.add (editor.cell (k).getText());
        return all.joinIntoString (" ");
    };
    EXPECT_EQ (texts(), "+1.00 +1.00 +1.00 +0.00 +0.00 +0.00 +0.00 +0.00 +0.00");

    // The user is typing into MOVE X while a scene arrives.
    editor.cell (6).showEditor();
    orvn::Transform t;
    t.scale = {2, 1, 0.5f};
    t.rotation = {0, 90, -0.004f};
    t.translation = {0.25f, -1, 0};
    deliver (scene_of ({}, t));
    EXPECT_EQ (texts(), "2.00 1.00 0.50 0.00 90.00 0.00 +0.00 -1.00 0.00");

    struct Commit
    {
        const char* text;
        float sent;
    };
    // A text that is no number sends 0; one that is no finite number keeps the cell's value.
    const Commit commits[] = {
        {"0.5", 0.5f}, {"abc", 0.0f}, {"nan", 0.0f}, {"0.75", 0.75f}, {"1e999", 0.75f}, {"-inf", 0.75f}};
    for (const auto& commit : commits)
    {
        renderer.reset();
        if (!editor.cell (6).isBeingEdited())
            editor.cell (6).showEditor();
        auto* field = editor.cell (6).getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText (commit.text, false);
        editor.cell (6).hideEditor (false);
        ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/global_transform") == 1; })) << commit.text;
        const auto sent = renderer.of ("/orvn/global_transform").front();
        ASSERT_EQ (sent.size(), 9) << commit.text;
        std::vector<float> values;
        for (int k = 0; k < 9; ++k)
        {
            ASSERT_TRUE (sent[k].isFloat32());
            ASSERT_TRUE (std::isfinite (sent[k].getFloat32())) << commit.text;
            values.push_back (sent[k].getFloat32());
        }
        EXPECT_EQ (values, (std::vector<float>{2, 1, 0.5f, 0, 90, 0, commit.sent, -1, 0})) << commit.text;
    }
}

TEST_F (Scene_page, the_view_starts_2d_from_the_top_with_only_the_camera_buttons_and_draws_no_setup)
{
    auto& view = page->getSceneEditor();
    EXPECT_TRUE (view.sources_only());
    EXPECT_EQ (view.get_zoom(), 1.5);
    EXPECT_EQ (view.get_rx().value, 0.0);
    EXPECT_EQ (view.get_ry().value, -90.0);
    EXPECT_EQ (view.get_three_dee().value, 0.0);
    EXPECT_EQ (view.get_rx().remaining + view.get_ry().remaining + view.get_three_dee().remaining, 0);
    EXPECT_TRUE (view.details_hidden());
    juce::StringArray shown, hidden;
    for (auto* child : view.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            (button->isVisible() ? shown : hidden)
                .add (button->getButtonText() + (button->getToggleState() ? "+" : ""));
    EXPECT_EQ (shown.joinIntoString (","), "RIGHT,FRONT,2D,BACK,TOP,LEFT,AUTO Z+");
    EXPECT_EQ (hidden.joinIntoString (","), "SPEAKERS,SUBWOOFERS,SPEAKER SAFE ZONE,SUBWOOFER SAFE ZONE,i,SOURCES+");
    // The setup the renderer uses never reaches the remote's view.
    EXPECT_EQ (view.setups_received(), 0);
    EXPECT_TRUE (view.processed_speakers().speakers.empty());

    // No legend where the main program draws it: the background shows.
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (59, 187), juce::Colour (0xff252525));
    EXPECT_EQ (image.getPixelAt (59, 212), juce::Colour (0xff252525));
}

TEST_F (Scene_page, a_drag_far_outside_the_source_space_sends_positions_inside_it)
{
    deliver (scene_of ({osc_source (3, {0, 0, 0})}));
    auto& view = page->getSceneEditor();
    ASSERT_TRUE (pump_until ([&] { return view.repaints_requested() > 0; }));
    pump_for (100);
    const auto source = page->getHandler().get_sources().front();
    const auto m = view.get_mvp() * zk::math::widen (page->getHandler().get_source_transform());
    const auto ndc =
        zk::math::transform_point_abs_w (m, zk::math::Vec3d (source.position.x, source.position.y, source.position.z));
    const juce::Point<float> at (static_cast<float> ((ndc.x + 1.0) / 2.0 * view.getWidth()),
                                 static_cast<float> ((1.0 - ndc.y) / 2.0 * view.getHeight()));
    // A live page (a disabled one takes no pointers): the pointer's steps below run without
    // a message in between, so the page stays as it is now.
    ASSERT_TRUE (pump_until (
        [&]
        {
            send (scene_of ({osc_source (3, {0, 0, 0})}));
            pump_for (50);
            return page->isEnabled();
        }));
    view.pointer_moved ({0, at});
    ASSERT_TRUE (page->getHandler().is_hovered (2));
    view.pointer_pressed ({0, at});
    for (const auto to :
         {juce::Point<float> (-5000, -5000), juce::Point<float> (5000, 4000), juce::Point<float> (-3000, 9000)})
        view.pointer_dragged ({0, to});
    view.pointer_released ({0, {-3000, 9000}});
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/source/position") >= 3; }));
    for (const auto& sent : renderer.of ("/orvn/source/position"))
    {
        EXPECT_EQ (sent[0].getInt32(), 3);
        for (int k = 1; k < 4; ++k)
        {
            EXPECT_GE (sent[k].getFloat32(), -1.0f);
            EXPECT_LE (sent[k].getFloat32(), 1.0f);
        }
    }
}

// A source's dot in the view, in the view's pixels.
juce::Point<float> dot_of (SceneComponent& page)
{
    auto& view = page.getSceneEditor();
    const auto source = page.getHandler().get_sources().front();
    const auto m = view.get_mvp() * zk::math::widen (page.getHandler().get_source_transform());
    const auto ndc =
        zk::math::transform_point_abs_w (m, zk::math::Vec3d (source.position.x, source.position.y, source.position.z));
    return {static_cast<float> ((ndc.x + 1.0) / 2.0 * view.getWidth()),
            static_cast<float> ((1.0 - ndc.y) / 2.0 * view.getHeight())};
}

// A drag of the mouse from `from`, in five steps, as the window system hands it to the window:
// the framework gives it to the component under the pointer, enabled or not.
void drag_through_window (juce::Component& window, juce::Point<float> from)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto none = juce::ModifierKeys();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto time = juce::Time::currentTimeMillis();
    const auto event = [&] (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (mouse,
                                at,
                                buttons,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                time += 20);
        pump_for (20);
    };
    event (from, none);
    event (from, left);
    for (int step = 1; step <= 5; ++step)
        event (from + juce::Point<float> (30.0f * static_cast<float> (step), 20.0f * static_cast<float> (step)), left);
    event (from + juce::Point<float> (150.0f, 100.0f), none);
}

TEST_F (Scene_page, a_silent_page_shows_its_sources_grey_and_a_drag_on_it_sends_nothing)
{
    const auto scene = scene_of ({osc_source (3, {0.2f, 0.3f, 0}, "lead", {1, 0, 0})});
    deliver (scene);
    pump_for (100);
    const auto at = dot_of (*page);
    const auto dot_colour = [&]
    {
        const auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
        return image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
    };
    // Sampled while scenes keep the page live (the page greys a second after the last).
    const auto live_colour = [&]
    {
        juce::Colour colour;
        EXPECT_TRUE (pump_until (
            [&]
            {
                send (scene);
                pump_for (50);
                if (!page->isEnabled())
                    return false;
                colour = dot_colour();
                return page->isEnabled();
            }));
        return colour;
    };
    const auto live = live_colour();
    EXPECT_GT (live.getRed(), 150) << live.toDisplayString (true);
    EXPECT_LT (live.getGreen(), 100) << live.toDisplayString (true);

    // Silent: the page greys and its last sources with it.
    ASSERT_TRUE (pump_until ([&] { return !page->isEnabled(); }, 30000));
    pump_for (100);
    const auto silent = dot_colour();
    EXPECT_LT (std::abs (silent.getRed() - silent.getGreen()), 12) << silent.toDisplayString (true);
    EXPECT_LT (std::abs (silent.getGreen() - silent.getBlue()), 12) << silent.toDisplayString (true);
    const auto rotation = page->getSceneEditor().get_rx().value;

    renderer.reset();
    drag_through_window (window, at);
    pump_for (300);
    EXPECT_EQ (renderer.count ("/orvn/source/position"), 0);
    EXPECT_EQ (page->getSceneEditor().get_rx().value, rotation) << "the camera moved";

    // Live again: red, and the same drag moves the source.
    EXPECT_GT (live_colour().getRed(), 150);
    EXPECT_TRUE (pump_until (
        [&]
        {
            send (scene);
            pump_for (50);
            drag_through_window (window, at);
            return renderer.count ("/orvn/source/position") >= 3;
        }));
}

// A store of ORVN's own beside the remote: the remote neither opens nor writes it.
TEST (Scene_page_settings, orvn_s_settings_file_is_left_byte_identical_and_none_is_created)
{
    const juce::TemporaryFile root;
    const auto config = root.getFile();
    const auto orvn_file = config.getChildFile ("ORVN/ORVN.settings");
    ASSERT_TRUE (orvn_file.getParentDirectory().createDirectory());
    juce::MemoryBlock bytes;
    for (int k = 0; k < 300; ++k)
        bytes.append ("SceneEditor.zoom=0.3;", 21);
    ASSERT_TRUE (orvn_file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto empty_root = config.getChildFile ("empty");
    ASSERT_TRUE (empty_root.createDirectory());

    for (const auto& folder : {config, empty_root})
    {
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        Fake_renderer renderer;
        orvn::ORVNOSCClient client (renderer.port());
        {
            SceneComponent page (client);
            page.getSceneEditor().setAllowSourceEditing (true);
            pump_for (100);
        }
        EXPECT_EQ (zk::AppProperties::getInstanceWithoutCreating(), nullptr);
    }
    ::unsetenv ("XDG_CONFIG_HOME");
    juce::MemoryBlock after;
    ASSERT_TRUE (orvn_file.loadFileAsData (after));
    EXPECT_EQ (after, bytes);
    EXPECT_FALSE (empty_root.getChildFile ("ORVN").exists());
    config.deleteRecursively();
}
} // namespace scene_page_test

namespace scene_page_test
{
// Saved when ORVN_SCREENSHOT_DIR names a folder: sixteen named sources, the transform
// call-out open, and the sources filtered by a search.
TEST_F (Scene_page, screenshots)
{
    const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "ORVN_SCREENSHOT_DIR is not set";
    const juce::File shots (folder);
    const juce::String names[] = {"cyan lead",
                                  "bass",
                                  "kick",
                                  "snare",
                                  "hi-hat",
                                  "piano L",
                                  "piano R",
                                  "strings",
                                  "choir",
                                  "Cyan pad",
                                  "brass",
                                  "flute",
                                  "vox",
                                  "vox double",
                                  "ambience",
                                  "FX cyan"};
    auto scene = circle_scene (16, 0.3f);
    for (std::size_t k = 0; k < scene.sources.size(); ++k)
        scene.sources[k].name = names[k];
    scene.oscSourceCount = 16;
    scene.transform.rotation = {0, 0, 15};
    auto save = [&] (const char* name)
    {
        deliver (scene);
        pump_for (300);
        const auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
        juce::FileOutputStream out (shots.getChildFile (name));
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    };
    save ("scene-16-sources.png");
    page->getEditButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return page->getCallOut() != nullptr; }));
    save ("scene-callout.png");
    page->getCallOut()->dismiss();
    ASSERT_TRUE (pump_until ([&] { return page->getCallOut() == nullptr; }));
    page->getSearchField().setText ("cya", juce::sendNotificationSync);
    save ("scene-filtered.png");
}
} // namespace scene_page_test
