// The remote's pages against the renderer's real OSC server on loopback, the client aimed
// at the server's port.
#include "Main/MainComponent.h"
#include "Remote_fixture.h"
#include "Scene/SceneComponent.h"
#include "Settings/SettingsComponent.h"
#include "orvn_ui/PresetsComponent.h"
#include "osc_server/Server_fixture.h"

namespace
{
using namespace remote_test;

// Each test writes the renderer's state into host and pumps the message loop until the page shows
// it. What the user does goes the other way, and is read back from host's fields or from the
// entries in host.effects.
class Remote_with_server : public osc_server_test::Server_fixture
{
protected:
    void SetUp() override
    {
        // The base comes first: the client is built with port(), and the component with the
        // client.
        Server_fixture::SetUp();
        client = std::make_unique<orvn::ORVNOSCClient> (port());
        main = std::make_unique<orvn::remote::MainComponent> (*client, *store.getUserSettings());
        main->setLookAndFeel (&lookAndFeel);
        main->setSize (1480, 860);
        main->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        main->setVisible (true);
    }

    void TearDown() override
    {
        // In reverse of SetUp: main was given the client by reference, so it goes before the
        // client, and both go before the base ends its side.
        main.reset();
        client.reset();
        Server_fixture::TearDown();
    }

    // The caller names the type that the tab at index holds. The two must agree, since the cast
    // gives null for a page of another type.
    template <typename Page> Page& page (int index)
    {
        return *dynamic_cast<Page*> (main->getTabs().getTabContentComponent (index));
    }

    // Declared before store, which is built from it, and so destroyed after it.
    Settings_folder folder;
    orvn::remote::Remote_settings store{folder.get()};
    OrvnAirLookAndFeel lookAndFeel{juce::Colour (0xff00b8b1)};
    std::unique_ptr<orvn::ORVNOSCClient> client;
    std::unique_ptr<orvn::remote::MainComponent> main;
};

TEST_F (Remote_with_server, the_renderer_s_gain_is_shown_and_the_user_s_gain_and_mute_reach_it)
{
    // 0.5, 2.0 and 0.25 are exact in binary, so the host's float and the slider's double can be
    // compared with ==.
    host.gain = 0.5f;
    ASSERT_TRUE (pump_until ([&] { return main->isConnected() && main->getGainSlider().getValue() == 0.5; }));
    EXPECT_TRUE (main->getGainSlider().isEnabled());

    // The slider's listeners run before this call returns, as for a user's move, but the gain
    // still has to travel to the server, hence the wait.
    main->getGainSlider().setValue (2.0, juce::sendNotificationSync);
    ASSERT_TRUE (pump_until ([&] { return host.gain == 2.0f; }));
    main->getMuteButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return host.muted; }));

    // Changed by someone else: the fader follows and nothing is sent back.
    host.effects.clear();
    host.gain = 0.25f;
    host.muted = false;
    ASSERT_TRUE (pump_until (
        [&] { return main->getGainSlider().getValue() == 0.25 && !main->getMuteButton().getToggleState(); }));
    // An echo would take a moment to arrive, so its absence counts only after some pumping.
    pump_for (300);
    // The message is evaluated only on failure, when effects does have a front.
    EXPECT_TRUE (host.effects.empty()) << host.effects.front();
}

TEST_F (Remote_with_server, the_settings_page_shows_the_renderer_s_ping_and_lights_its_lamp)
{
    auto& settings_page = page<orvn::remote::SettingsComponent> (3);
    ASSERT_TRUE (pump_until ([&] { return settings_page.isAlive(); }));
    ASSERT_TRUE (pump_until ([&] { return settings_page.getPingLabel().getText().endsWith (" ms"); }))
        << settings_page.getPingLabel().getText();
}

TEST_F (Remote_with_server, the_presets_page_lists_the_renderer_s_presets_and_a_click_asks_for_one)
{
    // Stored out of order: the buttons come as A, b, Live, so case is ignored. By character code
    // Live would come before b.
    for (const char* name : {"b", "A", "Live"})
        ASSERT_TRUE (
            host.getPresetDirectory().getChildFile (juce::String (name) + ".ORVNSettings").replaceWithText (name));
    host.preset_name = "b";
    main->getTabs().setCurrentTabIndex (0);
    auto& grid = page<PresetsComponent> (0);
    ASSERT_TRUE (pump_until ([&] { return grid.isEnabled() && grid.pageLabel->getText() == "1 / 1"; }));
    EXPECT_EQ (grid.presetButtons[0]->getButtonText(), "A");
    EXPECT_EQ (grid.presetButtons[1]->getButtonText(), "b");
    EXPECT_TRUE (grid.presetButtons[1]->isCurrent);
    EXPECT_FALSE (grid.presetButtons[2]->isCurrent);

    // The click is posted to the message loop, so its request shows up only while pumping.
    grid.presetButtons[2]->triggerClick();
    ASSERT_TRUE (pump_until (
        [&] { return std::find (host.effects.begin(), host.effects.end(), "preset Live") != host.effects.end(); }));

    // A renderer that goes away (to restart with the preset) greys the grid, the fader and
    // the lamp; one on the same port brings them back by themselves.
    const auto same_port = port();
    server.reset();
    ASSERT_TRUE (pump_until ([&] { return !grid.isEnabled() && !main->isConnected(); }));
    EXPECT_FALSE (main->getGainSlider().isEnabled());
    // Client and main are still those of SetUp, aimed at the old port, so the new server has to
    // take that same port to be found.
    server =
        std::make_unique<ORVNOSCServer> (host, host, log, "127.0.0.1", Osc_server_settings{"127.0.0.1", same_port});
    ASSERT_EQ (port(), same_port);
    EXPECT_TRUE (pump_until ([&] { return grid.isEnabled() && main->isConnected(); }));
}

TEST_F (Remote_with_server, the_scene_page_shows_the_renderer_s_sources_in_place_and_sends_it_the_user_s_transform)
{
    zk::orvane::model::Source cello;
    cello.__set_name ("cello");
    cello.__set_channel (2);
    cello.position.__set_x (0.5);
    cello.position.__set_y (0.25);
    cello.position.__set_z (-0.75);
    host.sources = {cello};
    // The scene page asks for scenes only while it shows, so its tab has to be current before the
    // wait.
    main->getTabs().setCurrentTabIndex (1);
    auto& scene_page = page<orvn::remote::SceneComponent> (1);
    // A reference to the handler's own list, so each turn of the wait sees the latest scene.
    const auto& shown = scene_page.getHandler().get_sources();
    ASSERT_TRUE (pump_until ([&] { return shown.size() == 1 && scene_page.isEnabled(); }));
    EXPECT_EQ (shown[0].name, "cello");
    EXPECT_EQ (shown[0].channel, 2);
    EXPECT_NEAR (shown[0].position.x, 0.5, 1e-6);
    EXPECT_NEAR (shown[0].position.y, 0.25, 1e-6);
    EXPECT_NEAR (shown[0].position.z, -0.75, 1e-6);

    scene_page.getEditButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return scene_page.getTransformEditor() != nullptr; }));
    // Cells 0 to 2 are the scale, 3 to 5 the rotation and 6 to 8 the translation, so this is the
    // translation along x.
    auto& cell = scene_page.getTransformEditor()->cell (6);
    cell.showEditor();
    // Setting the text notifies nobody; hiding the editor with false keeps the text instead of
    // discarding it, and that commit sends the transform.
    cell.getCurrentTextEditor()->setText ("0.5", false);
    cell.hideEditor (false);
    ASSERT_TRUE (pump_until ([&] { return !host.effects.empty(); }));
    // One edited cell sends all nine values: the others stay at their defaults, 1 for scale and 0
    // for the rest.
    EXPECT_EQ (host.effects.back(), "transform 1 1 1 0 0 0 0.5 0 0");
}
} // namespace
