#include <gtest/gtest.h>

#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/PresetsComponent.h"
#include "osc/Osc_test_support.h"
#include "processor/Processor_fixture.h"

using namespace juce;

namespace
{
// Generous: timers run late on a loaded machine.
bool wait_for (const std::function<bool()>& done)
{
    return orvn::testing::pump_until (done, 30000);
}

struct Reply_counter : orvn::ORVNOSCClient::Listener
{
    void presetListReceived (const StringArray&, const String&) override { ++replies; }
    int replies = 0;
};

using Presets_grid_server = processor_test::Processor_fixture;
} // namespace

// The grid over the renderer's own OSC server, as the PRESETS page runs it.
TEST_F (Presets_grid_server, follows_the_renderers_own_server_until_its_networking_is_killed)
{
    make();
    const auto folder = processor->getPresetDirectory();
    ASSERT_TRUE (folder.createDirectory());
    for (const char* name : {"b", "A"})
        ASSERT_TRUE (folder.getChildFile (String (name) + ".ORVNSettings").replaceWithText (name));
    zk::AppProperties::getInstance()->getUserSettings()->setValue ("presetName", "b");
    const auto port = processor->osc_server.listening_port();
    ASSERT_GT (port, 0);

    Reply_counter counter;
    orvn::ORVNOSCClient client (port);
    client.addListener (&counter);
    PresetsComponent page (client);
    page.setSize (1000, 800);
    page.addToDesktop (ComponentPeer::windowAppearsOnTaskbar);
    page.setVisible (true);
    ASSERT_TRUE (wait_for ([&] { return page.isShowing(); }));
    EXPECT_EQ (page.pageLabel->getText(), "0/0");
    // Not connected yet: the first poll goes nowhere and disables the grid.
    ASSERT_TRUE (wait_for ([&] { return !page.isEnabled(); }));

    client.connect ("127.0.0.1", 0);
    ASSERT_TRUE (wait_for ([&] { return page.isEnabled(); }));
    EXPECT_EQ (page.pageLabel->getText(), "1 / 1");
    EXPECT_EQ (page.presetButtons[0]->getButtonText(), "A");
    EXPECT_EQ (page.presetButtons[1]->getButtonText(), "b");
    EXPECT_TRUE (page.presetButtons[1]->isCurrent);

    // Enabled at every look over fifteen replies, more than the second one reply counts for.
    const auto from = counter.replies;
    int disabled_samples = 0;
    ASSERT_TRUE (wait_for (
        [&]
        {
            disabled_samples += page.isEnabled() ? 0 : 1;
            return counter.replies >= from + 15;
        }));
    EXPECT_EQ (disabled_samples, 0);

    processor->kill_networking();
    EXPECT_TRUE (wait_for ([&] { return !page.isEnabled(); }));
}
