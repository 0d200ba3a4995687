#pragma once

#include <functional>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "OrvaneAudioDeviceSelectorComponent.h"

// Shown when the audio device of the last run cannot be opened at start-up. It blocks
// nothing: the program serves plug-ins and OSC meanwhile. Once a second it makes the
// application's attempt at opening that device, and it goes away when a device runs or
// the user keeps another one with SWITCH DEVICE. Message thread.
class WaitForDevicePopup : public juce::Component,
                           private juce::Timer,
                           private juce::ChangeListener,
                           public juce::Button::Listener
{
public:
    // One attempt at opening the device; the error text, empty once a device runs.
    using Attempt = std::function<juce::String()>;

    WaitForDevicePopup (juce::AudioDeviceManager& manager, zk::Alert_notifier& alerts, Attempt attempt);
    ~WaitForDevicePopup() override;

    // One attempt; true when a device runs afterwards. A failure is logged.
    bool tryOpeningDevice() const;

    // Puts the popup on the screen, above everything and within the screen's usable area
    // (smaller if it must be), and starts the retries.
    void show();

    // Called once when the popup is done (device found or switched); its owner may delete
    // it from there.
    std::function<void()> onDone;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void buttonClicked (juce::Button* button) override;

    juce::TextButton& getSwitchButton() { return *switchButton; }
    juce::Label& getMessageLabel() { return *messageLabel; }
    OrvaneAudioDeviceSelectorComponent& getDeviceSelector() { return *deviceSelector; }

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void finish();
    void fitScreen();

    juce::AudioDeviceManager& deviceManager;
    Attempt attempt;
    juce::ComponentDragger dragger;
    std::unique_ptr<OrvaneAudioDeviceSelectorComponent> deviceSelector;
    std::unique_ptr<juce::TextButton> switchButton;
    std::unique_ptr<juce::Label> messageLabel;
    bool done = false;
};
