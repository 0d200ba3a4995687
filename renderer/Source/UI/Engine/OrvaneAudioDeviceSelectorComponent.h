/*
 * Declares two components that split the work: the outer one deals with the device type, the inner
 * one with the devices, rates and buffer sizes of that type. The outer one owns the inner one and
 * replaces it when the type changes. Both listen to the same device manager, which has to outlive
 * them because their destructors unsubscribe from it. The inner one must sit inside the outer one
 * before it is laid out, since it takes its row height from there.
 */
#pragma once

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "zk_utils/Alert_notifier.h"

// Complete only in the source file, so the destructors that delete it through std::unique_ptr are
// defined there as well.
class AttachedLabel;
class AudioDeviceSettingsPanel;

// The audio device chooser: device type, input and output device, sample rate and buffer
// size. Every choice goes straight into the device manager, and every change of the manager
// shows in the boxes. Message thread.
class OrvaneAudioDeviceSelectorComponent : public juce::Component,
                                           public juce::ComboBox::Listener,
                                           public juce::ChangeListener
{
public:
    // Devices that refuse to open are reported through `alerts`.
    OrvaneAudioDeviceSelectorComponent (juce::AudioDeviceManager& manager, zk::Alert_notifier& alerts);
    ~OrvaneAudioDeviceSelectorComponent() override;

    void updateAllControls();
    void setRowHeight (int height);
    int getRowHeight() const { return rowHeight; }

    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ComboBox* getTypeBox() const { return typeBox.get(); }
    // Null when the current type is not found. A change of type deletes the panel, so fetch the
    // pointer again instead of keeping it.
    AudioDeviceSettingsPanel* getSettingsPanel() const { return settingsPanel.get(); }

    // "44.1 kHz" for 44100.
    static juce::String sampleRateText (double rate);
    // "256 Samples (5.3 ms)" for 256 at 48 kHz; a rate of 0 counts as 48 kHz.
    static juce::String bufferSizeText (int size, double rate);

private:
    juce::AudioDeviceManager& deviceManager;
    zk::Alert_notifier& alerts;
    std::unique_ptr<juce::ComboBox> typeBox;
    std::unique_ptr<AttachedLabel> typeLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> settingsPanel;
    // The type name the panel was built for; updateAllControls compares it with the manager's to
    // keep or replace the panel.
    juce::String settingsPanelType;
    int rowHeight = 24;
};

// The boxes and device buttons of one device type.
class AudioDeviceSettingsPanel : public juce::Component,
                                 public juce::ChangeListener,
                                 public juce::ComboBox::Listener,
                                 public juce::Button::Listener
{
public:
    // Creates no boxes yet: the owner first adds the panel as a child and then calls
    // updateAllControls.
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type,
                              juce::AudioDeviceManager* manager,
                              zk::Alert_notifier& alerts);
    ~AudioDeviceSettingsPanel() override;

    void updateAllControls();
    void updateControlPanelButton();

    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ComboBox* getOutputBox() const { return outputBox.get(); }
    juce::ComboBox* getInputBox() const { return inputBox.get(); }
    juce::ComboBox* getSampleRateBox() const { return sampleRateBox.get(); }
    juce::ComboBox* getBufferSizeBox() const { return bufferSizeBox.get(); }
    juce::Label* getOutputLabel() const;
    juce::Label* getInputLabel() const;

private:
    void addNamesToDeviceBox (juce::ComboBox& box, bool isInput);
    void selectCurrentDevice (juce::ComboBox* box, bool isInput);
    void updateSampleRateBox (juce::AudioIODevice& device);
    void updateBufferSizeBox (juce::AudioIODevice& device);
    int firstRowTop() const;
    juce::ComboBox&
    makeBox (std::unique_ptr<juce::ComboBox>& box, std::unique_ptr<AttachedLabel>& label, const juce::String& caption);

    juce::AudioIODeviceType& type;
    juce::AudioDeviceManager* deviceManager;
    zk::Alert_notifier& alerts;

    // Null until first needed. The rate and size boxes go away again while no device is open, so
    // callers of the getters must expect null.
    std::unique_ptr<juce::ComboBox> outputBox, inputBox, sampleRateBox, bufferSizeBox;
    std::unique_ptr<AttachedLabel> outputLabel, inputLabel, sampleRateLabel, bufferSizeLabel;
    std::unique_ptr<juce::TextButton> controlPanelButton, resetButton;
};
