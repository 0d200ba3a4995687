#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Remote_fixture.h"
#include "Settings/SettingsComponent.h"

namespace
{
using namespace remote_test;
using orvn::remote::SettingsComponent;

std::string stored_host_in (const juce::File& file)
{
    const auto document = juce::parseXML (file);
    if (document == nullptr)
        return "(no file)";
    for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "host")
            return value->getStringAttribute ("val").toStdString();
    return "(no host)";
}

// Types into the host field as a user does, ending with Return.
void type_host (SettingsComponent& page, const juce::String& text)
{
    auto& field = page.getHostField();
    field.showEditor();
    auto* editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, true);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor hands Return on as a message.
    ASSERT_TRUE (pump_until ([&] { return !field.isBeingEdited(); }));
}

using SettingsComponent_test = Remote_fixture;

TEST_F (SettingsComponent_test, a_first_page_connects_to_the_local_renderer_and_stores_the_host_at_once)
{
    SettingsComponent page (client, settings);
    EXPECT_EQ (stored_host_in (folder.file()), "127.0.0.1");
    EXPECT_EQ (page.getHostField().getText(), "127.0.0.1");
    EXPECT_GT (client.getLocalPort(), 0);
    // No round trip known yet: no number to mistake for one.
    EXPECT_EQ (page.getPingLabel().getText(), "PING: -");
    EXPECT_FALSE (page.isAlive());

    // Children where the page puts them.
    EXPECT_EQ (page.getHostCaption().getBounds(), juce::Rectangle<int> (50, 50, 150, 30));
    EXPECT_EQ (page.getHostField().getBounds(), juce::Rectangle<int> (50, 80, 150, 50));
    EXPECT_EQ (page.getLinkLamp().getBounds(), juce::Rectangle<int> (210, 90, 30, 30));
    EXPECT_EQ (page.getPingLabel().getBounds(), juce::Rectangle<int> (250, 90, 80, 30));
    EXPECT_EQ (page.getConnectButton().getBounds(), juce::Rectangle<int> (340, 80, 200, 50));
    EXPECT_EQ (page.getHostCaption().getText(), "ORVN HOST");
    EXPECT_EQ (page.getConnectButton().getButtonText(), "connect");

    // Pings carry the sender's millisecond counter, whatever page shows.
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/ping") >= 2; }));
    const auto ping = renderer.of ("/orvn/ping").back();
    ASSERT_EQ (ping.size(), 1);
    EXPECT_TRUE (ping[0].isInt32());
}

TEST_F (SettingsComponent_test, pongs_show_the_round_trip_and_light_the_lamp_until_they_stop_for_a_second)
{
    SettingsComponent page (client, settings);
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/ping") >= 1; }));
    const auto sent = renderer.last_ping;
    renderer.reply (client.getLocalPort(), juce::OSCMessage ("/orvn/pong", sent));
    ASSERT_TRUE (pump_until ([&] { return page.getPingLabel().getText().endsWith (" ms"); }));
    const auto shown = page.getPingLabel()
                           .getText()
                           .fromFirstOccurrenceOf ("PING: ", false, false)
                           .upToFirstOccurrenceOf (" ms", false, false);
    EXPECT_TRUE (shown.containsOnly ("0123456789")) << shown;
    EXPECT_GE (shown.getIntValue(), 0);
    ASSERT_TRUE (pump_until ([&] { return page.isAlive(); }));

    // Silence: grey and an unknown round trip about a second later.
    ASSERT_TRUE (pump_until ([&] { return !page.isAlive(); }));
    EXPECT_EQ (page.getPingLabel().getText(), "PING: -");
}

TEST_F (SettingsComponent_test, a_pong_from_another_port_neither_lights_the_lamp_nor_shows_a_time)
{
    SettingsComponent page (client, settings);
    Fake_renderer impostor;
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/ping") >= 1; }));
    for (int i = 0; i < 5; ++i)
    {
        impostor.reply (client.getLocalPort(), juce::OSCMessage ("/orvn/pong", renderer.last_ping));
        pump_for (100);
    }
    EXPECT_FALSE (page.isAlive());
    EXPECT_EQ (page.getPingLabel().getText(), "PING: -");
}

// Each connect to a name asks the name server once: the count of lookups is the count of connects.
TEST (SettingsComponent,
      an_edited_host_reconnects_and_is_saved_at_once_an_unchanged_one_does_not_and_connect_always_does)
{
    Fake_renderer renderer;
    std::atomic<int> lookups{0};
    // The client's clock stands still: this renderer never answers, and a slow build would reach
    // the silence after which the client looks the name up again on its own.
    orvn::ORVNOSCClient client (
        renderer.port(),
        [] { return juce::uint32 (1000); },
        [&lookups] (const juce::String& host)
        {
            ++lookups;
            return host.endsWith (".test") ? juce::String ("127.0.0.1") : juce::String();
        });
    Settings_folder folder;
    orvn::remote::Remote_settings store (folder.get());
    ASSERT_TRUE (store.getUserSettings()->getFile().getParentDirectory().exists());
    store.getUserSettings()->setValue ("host", "first.test");
    ASSERT_TRUE (store.getUserSettings()->save());

    SettingsComponent page (client, *store.getUserSettings());
    ASSERT_TRUE (pump_until ([&] { return lookups.load() == 1; }));
    ASSERT_TRUE (pump_until ([&] { return renderer.count ("/orvn/ping") >= 1; }));

    type_host (page, "second.test");
    EXPECT_EQ (stored_host_in (folder.file()), "second.test");
    ASSERT_TRUE (pump_until ([&] { return lookups.load() == 2; }));

    type_host (page, "second.test");
    pump_for (200);
    EXPECT_EQ (lookups.load(), 2) << "the same text again is no change";

    page.getConnectButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return lookups.load() == 3; }));
    page.getConnectButton().triggerClick();
    ASSERT_TRUE (pump_until ([&] { return lookups.load() == 4; }));

    // An empty host is stored as typed; there is nothing to send to.
    type_host (page, "");
    EXPECT_EQ (stored_host_in (folder.file()), "");
    pump_for (300);
    renderer.reset();
    pump_for (300);
    EXPECT_EQ (renderer.count ("/orvn/ping"), 0);
}

// A name server that never answers: the page is built and runs, its pings stay unsent and
// the lamp grey, until the name resolves.
TEST (SettingsComponent, a_host_whose_lookup_hangs_holds_up_nothing_and_sends_nothing_until_it_resolves)
{
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    Fake_renderer renderer;
    orvn::ORVNOSCClient client (
        renderer.port(),
        [] { return juce::Time::getMillisecondCounter(); },
        [gate] (const juce::String&)
        {
            std::unique_lock<std::mutex> lock (gate->mutex);
            gate->opened.wait (lock, [&] { return gate->open; });
            return juce::String ("127.0.0.1");
        });
    Settings_folder folder;
    orvn::remote::Remote_settings store (folder.get());
    store.getUserSettings()->setValue ("host", "hangs.test");

    SettingsComponent page (client, *store.getUserSettings());
    // Its timer runs: ten ticks' worth of the message loop, with nothing sent.
    pump_for (1000);
    EXPECT_EQ (renderer.count ("/orvn/ping"), 0);
    EXPECT_FALSE (page.isAlive());
    EXPECT_EQ (stored_host_in (folder.file()), "hangs.test");

    {
        const std::lock_guard<std::mutex> lock (gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    EXPECT_TRUE (pump_until ([&] { return renderer.count ("/orvn/ping") >= 1; }));
}
} // namespace
