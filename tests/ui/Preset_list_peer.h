#pragma once

#include <functional>
#include <vector>

#include <juce_osc/juce_osc.h>

#include "common/Loopback_socket.h"
#include "orvn_osc/OSCReceiver.h"
#include "zk_utils/AppProperties.h"

namespace orvn_test
{
// Plays the renderer's OSC server for the presets grid on a loop-back port: answers
// "/orvn/get_preset_list" with the stored "presetName" and the names of the folder's
// ".ORVNSettings" files, sorted ignoring case, and hands each "/orvn/preset" to load.
// `requests` counts the list requests answered.
class Preset_list_peer : private orvn::OSCReceiver::Listener<orvn::OSCReceiver::MessageLoopCallback>
{
public:
    Preset_list_peer (juce::File folder_, std::function<void (const juce::String&)> load_ = {})
        : folder (std::move (folder_)), load (std::move (load_))
    {
        bound = orvn_test::bind_loopback (socket);
        receiver.addListener (this);
        receiver.connectToSocket (socket);
    }

    ~Preset_list_peer() override
    {
        receiver.removeListener (this);
        receiver.disconnect();
    }

    int port() const { return socket.getBoundPort(); }

    // As a renderer that hangs and later recovers: while silent, list requests are counted
    // in `unanswered` and nothing is answered.
    void fallSilent() { answering = false; }
    void answerAgain() { answering = true; }

    bool bound = false;
    int requests = 0;
    int unanswered = 0;
    double firstReplyTime = 0.0;
    std::vector<juce::String> loads;

private:
    void oscMessageReceived (const juce::OSCMessage&) override {}

    void oscMessageReceived (const juce::OSCMessage& message, const juce::String& ip, int port) override
    {
        const auto address = message.getAddressPattern().toString();
        if (!answering)
        {
            unanswered += address == "/orvn/get_preset_list" ? 1 : 0;
            return;
        }
        if (address == "/orvn/get_preset_list")
        {
            ++requests;
            juce::OSCMessage reply ("/orvn/preset_list");
            reply.addString (zk::AppProperties::getInstance()->getUserSettings()->getValue ("presetName"));
            juce::StringArray names;
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.ORVNSettings"))
                names.add (file.getFileNameWithoutExtension());
            names.sort (true);
            for (const auto& name : names)
                reply.addString (name);
            if (sender.connectToSocket (socket, ip, port) && sender.send (reply) && firstReplyTime == 0.0)
                firstReplyTime = juce::Time::getMillisecondCounterHiRes();
        }
        else if (address == "/orvn/preset" && message.size() == 1 && message[0].isString())
        {
            loads.push_back (message[0].getString());
            if (load)
                load (message[0].getString());
        }
    }

    juce::File folder;
    std::function<void (const juce::String&)> load;
    bool answering = true;
    juce::DatagramSocket socket;
    juce::OSCSender sender;
    orvn::OSCReceiver receiver;
};
} // namespace orvn_test
