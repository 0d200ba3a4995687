#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Settings/Remote_settings.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "osc/Osc_test_support.h"
#include "osc_client/Client_fixture.h"

namespace remote_test
{
using orvn::testing::pump_for;
using orvn::testing::pump_until;

// A scripted renderer: a loopback socket the client is aimed at, which counts and keeps
// what arrives and answers only when told to.
class Fake_renderer : public orvn::testing::Renderer_socket
{
public:
    // Reads every datagram waiting now.
    void drain()
    {
        while (auto message = receive (0))
        {
            const auto address = message->getAddressPattern().toString().toStdString();
            ++counts[address];
            received.push_back (*message);
            if (address == "/orvn/ping" && message->size() == 1 && (*message)[0].isInt32())
                last_ping = (*message)[0].getInt32();
        }
    }

    int count (const std::string& address)
    {
        drain();
        return counts[address];
    }

    void reset()
    {
        drain();
        counts.clear();
        received.clear();
    }

    // Messages of one address received so far, in order.
    std::vector<juce::OSCMessage> of (const std::string& address)
    {
        drain();
        std::vector<juce::OSCMessage> found;
        for (const auto& message : received)
            if (message.getAddressPattern().toString().toStdString() == address)
                found.push_back (message);
        return found;
    }

    void reply (int client_port, const juce::OSCMessage& message) { send_to (client_port, message); }

    std::map<std::string, int> counts;
    std::vector<juce::OSCMessage> received;
    juce::int32 last_ping = 0;
};

// A settings folder of the test's own, removed at the end.
struct Settings_folder
{
    Settings_folder() { folder.getFile().createDirectory(); }
    ~Settings_folder() { folder.getFile().deleteRecursively(); }

    juce::File get() const { return folder.getFile(); }
    juce::File file() const { return get().getChildFile ("ORVNRemote.settings"); }

    juce::TemporaryFile folder;
};

// The client aimed at the fake renderer, its store in a folder of the test's own.
class Remote_fixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (renderer.bound); }

    Fake_renderer renderer;
    orvn::ORVNOSCClient client{renderer.port()};
    Settings_folder folder;
    std::unique_ptr<orvn::remote::Remote_settings> store =
        std::make_unique<orvn::remote::Remote_settings> (folder.get());
    zk::Settings_file& settings = *store->getUserSettings();
    OrvnAirLookAndFeel lookAndFeel{juce::Colour (0xff00b8b1)};
};
} // namespace remote_test
