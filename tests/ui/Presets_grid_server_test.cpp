#include <gtest/gtest.h>

#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/PresetsComponent.h"
#include "processor/Processor_fixture.h"
#include "ui/Message_loop.h"

using namespace juce;

namespace
{
using orvn_test::pump;
using orvn_test::timer_slack_ms;

double wait_for (const std::function<bool()>& done, double limit_ms)
{
    const auto start = Time::getMillisecondCounterHiRes();
    while (!done() && Time::getMillisecondCounterHiRes() - start < limit_ms)
        pump (5);
    return Time::getMillisecondCounterHiRes() - start;
}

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

    orvn::ORVNOSCClient client (port);
    PresetsComponent page (client);
    page.setSize (1000, 800);
    page.addToDesktop (ComponentPeer::windowAppearsOnTaskbar);
    page.setVisible (true);
    wait_for ([&] { return page.isShowing(); }, 2000);
    ASSERT_TRUE (page.isShowing());
    EXPECT_EQ (page.pageLabel->getText(), "0/0");
    // Not connected yet: the first poll goes nowhere and disables the grid.
    wait_for ([&] { return !page.isEnabled(); }, 2000);
    ASSERT_FALSE (page.isEnabled());

    client.connect ("127.0.0.1", 0);
    const auto enabled_after = wait_for ([&] { return page.isEnabled(); }, 3000);
    ASSERT_TRUE (page.isEnabled());
    // One poll interval, the reply and one refresh.
    EXPECT_LT (enabled_after, 100.0 + 200.0 + timer_slack_ms);
    EXPECT_EQ (page.pageLabel->getText(), "1 / 1");
    EXPECT_EQ (page.presetButtons[0]->getButtonText(), "A");
    EXPECT_EQ (page.presetButtons[1]->getButtonText(), "b");
    EXPECT_TRUE (page.presetButtons[1]->isCurrent);

    processor->kill_networking();
    const auto disabled_after = wait_for ([&] { return !page.isEnabled(); }, 3000);
    EXPECT_FALSE (page.isEnabled());
    EXPECT_LT (disabled_after, 1100.0 + timer_slack_ms);
}
