/*
 * Keeps the client pointed at the host in the text field and judges from the pongs whether the
 * renderer answers. A pong only records its time and shows the round trip; the timer sends the
 * pings, compares that time with the liveness limit and switches the lamp. Editing the field and
 * pressing the button both end in connect(), which also stores the host.
 */
#include "Settings/SettingsComponent.h"

#include "Main/Liveness.h"
#include "Settings/Remote_settings.h"
#include "orvn_osc/Osc_address_table.h"

namespace orvn::remote
{
namespace
{
    juce::Font label_font()
    {
        return juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular");
    }

    std::unique_ptr<juce::Label> make_label (const juce::String& name, const juce::String& text)
    {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setFont (label_font());
        label->setEditable (false, false, false);
        return label;
    }
} // namespace

SettingsComponent::SettingsComponent (orvn::ORVNOSCClient& client_, zk::Settings_file& settings_)
    : client (client_), settings (settings_)
{
    hostField = make_label ("new label", Remote_settings::default_host);
    hostField->setJustificationType (juce::Justification::centredLeft);
    hostField->setEditable (true, true, false);
    hostField->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    hostField->setColour (juce::Label::outlineColourId, juce::Colour (0xff689bb3));
    hostField->setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    hostField->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    hostField->addListener (this);
    addAndMakeVisible (*hostField);

    connectButton = std::make_unique<juce::TextButton> ("new button");
    connectButton->setButtonText ("connect");
    connectButton->addListener (this);
    addAndMakeVisible (*connectButton);

    linkLamp = std::make_unique<juce::Component> ("new component");
    addAndMakeVisible (*linkLamp);

    pingLabel = make_label ("new label", unknownPingText());
    pingLabel->setJustificationType (juce::Justification::centred);
    pingLabel->setColour (juce::Label::textColourId, juce::Colour (0xff8f8f8f));
    addAndMakeVisible (*pingLabel);

    hostCaption = make_label ("new label", "ORVN HOST");
    hostCaption->setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (*hostCaption);

    hostCaption->setBounds (50, 50, 150, 30);
    hostField->setBounds (50, 80, 150, 50);
    linkLamp->setBounds (210, 90, 30, 30);
    pingLabel->setBounds (250, 90, 80, 30);
    connectButton->setBounds (340, 80, 200, 50);
    setSize (600, 400);

    client.addListener (this);
    // Set without a notification: the field already has its listener, so labelTextChanged would
    // connect here and the call below would connect a second time.
    hostField->setText (stored_host (settings), juce::dontSendNotification);
    connect();
    startTimer (100);
}

SettingsComponent::~SettingsComponent()
{
    // The client is not owned by the page and would go on calling it after its end.
    client.removeListener (this);
    hostField->removeListener (this);
    connectButton->removeListener (this);
}

juce::String SettingsComponent::pingText (int milliseconds)
{
    return juce::translate ("PING: {ping} ms").replace ("{ping}", juce::String (milliseconds));
}

juce::String SettingsComponent::unknownPingText()
{
    return juce::translate ("PING: -");
}

void SettingsComponent::connect()
{
    const auto host = hostField->getText();
    client.connect (host, port);
    // The result of the connect is not looked at: the host is stored either way, and saved now
    // instead of after the store's delay.
    settings.setValue (Remote_settings::host_key, host);
    settings.saveIfNeeded();
}

void SettingsComponent::pongReceived (int pingMs)
{
    lastPongTime = Liveness::now();
    pingLabel->setText (pingText (pingMs), juce::dontSendNotification);
}

void SettingsComponent::timerCallback()
{
    // Sent on every tick, also while nothing answers, so that a renderer that comes back is
    // noticed. The counter wraps after about 49 days; the cast carries its 32 bits as a signed OSC
    // integer.
    client.send (juce::OSCMessage (orvn::address_of (orvn::Osc_handler::ping),
                                   static_cast<juce::int32> (juce::Time::getMillisecondCounter())));
    const bool answering = Liveness::isRecent (lastPongTime);
    // Only a change goes further, so the page repaints when the lamp switches and not on every
    // tick.
    if (answering == alive)
        return;
    alive = answering;
    // A silent renderer has no round trip: 0 ms would read as a perfect one.
    if (!alive)
        pingLabel->setText (unknownPingText(), juce::dontSendNotification);
    repaint();
}

void SettingsComponent::labelTextChanged (juce::Label* label)
{
    if (label == hostField.get())
        connect();
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == connectButton.get())
        connect();
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
    g.setColour (alive ? juce::Colours::lime : juce::Colours::darkgrey);
    // The lamp component draws nothing itself; the page paints the ellipse within its bounds.
    g.fillEllipse (linkLamp->getBounds().toFloat());
}
} // namespace orvn::remote
