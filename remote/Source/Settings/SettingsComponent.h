#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "orvn_osc_client/ORVNOSCClient.h"
#include "zk_utils/Settings_file.h"

namespace orvn::remote
{
// The SETTINGS page: the renderer's host, stored and connected to at once when it changes
// (or on "connect"), and a ping ten times a second whose round trip the page shows, with a
// lamp that is lit while pongs keep coming. It makes the program's first connect.
class SettingsComponent : public juce::Component,
                          private orvn::ORVNOSCClient::Listener,
                          private juce::Timer,
                          private juce::Label::Listener,
                          private juce::Button::Listener
{
public:
    static constexpr int port = 1528;

    SettingsComponent (orvn::ORVNOSCClient& client, zk::Settings_file& settings);
    ~SettingsComponent() override;

    void paint (juce::Graphics&) override;

    bool isAlive() const { return alive; }
    juce::Label& getHostField() { return *hostField; }
    juce::Label& getPingLabel() { return *pingLabel; }
    juce::TextButton& getConnectButton() { return *connectButton; }
    juce::Component& getLinkLamp() { return *linkLamp; }
    juce::Label& getHostCaption() { return *hostCaption; }

    // The ping text for a round trip in milliseconds.
    static juce::String pingText (int milliseconds);
    // The ping text before the first pong and while pongs have stopped.
    static juce::String unknownPingText();

private:
    void pongReceived (int pingMs) override;
    void timerCallback() override;
    void labelTextChanged (juce::Label*) override;
    void buttonClicked (juce::Button*) override;
    void connect();

    orvn::ORVNOSCClient& client;
    zk::Settings_file& settings;
    double lastPongTime = 0.0;
    bool alive = false;
    std::unique_ptr<juce::Label> hostField;
    std::unique_ptr<juce::TextButton> connectButton;
    std::unique_ptr<juce::Component> linkLamp;
    std::unique_ptr<juce::Label> pingLabel;
    std::unique_ptr<juce::Label> hostCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
} // namespace orvn::remote
