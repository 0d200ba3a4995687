#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Renderer/Level_analyzer.h"
#include "UI/Application_services.h"
#include "UI/Engine/IOMeterComponent.h"
#include "UI/Engine/OrvaneAudioDeviceSelectorComponent.h"
#include "UI/Engine/Timecode_input.h"
#include "orvn_ui/Timer_while_showing.h"

class OrvaneAudioProcessor;

// The IN : OUT page: the audio device, the input the player reads LTC timecode from with
// what it decoded last, and the input and output level meters. It keeps no state of its
// own: the device is the application's, the channel and the timecode the player's.
class DeviceComponent : public juce::Component, public juce::Slider::Listener, private juce::Value::Listener
{
public:
    DeviceComponent (Application_services& application, OrvaneAudioProcessor& processor);
    DeviceComponent (Application_services& application,
                     Timecode_input& timecode,
                     zk::Level_analyzer& inputs,
                     zk::Level_analyzer& outputs);
    ~DeviceComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;

    // The text of the timecode display for a decoded state: "10:04:33:12@25.00 X 1.0".
    static juce::String timecodeText (const Timecode_input::Decoded& decoded);

    IOMeterComponent& getIOMeters() { return *ioMeters; }
    juce::Slider& getChannelSlider() { return *channelSlider; }
    juce::Label& getTimecodeDisplay() { return *timecodeDisplay; }
    OrvaneAudioDeviceSelectorComponent* getDeviceSelector() { return deviceSelector.get(); }

private:
    void tick();
    void valueChanged (juce::Value&) override;
    void showChannel();

    Application_services& application;
    Timecode_input& timecode;
    // The player's value; the slider has a value of its own, so narrowing its range to the
    // inputs of the moment never changes the stored channel.
    juce::Value ltcChannel;

    std::unique_ptr<OrvaneAudioDeviceSelectorComponent> deviceSelector;
    std::unique_ptr<IOMeterComponent> ioMeters;
    std::unique_ptr<juce::Label> timecodeMonitorCaption;
    std::unique_ptr<juce::Slider> channelSlider;
    std::unique_ptr<juce::Label> timecodeDisplay;
    std::unique_ptr<juce::Label> channelCaption;
    Timer_while_showing ticking{*this, [this] { tick(); }, 33};
};
