#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "AnalogEQ/Source/UI/AnalogEQPluginEditor.h"
#include "Mastering_eq_host.h"
#include "UI/Scene/PresetManager.h"
#include "orvn_ui/DrawableButtonAdapter.h"

// The EQ page: the mastering EQ's editor with an EQ preset bar, an audition toggle (AU) and a
// reset button (RES). Presets, resets and edits reach every output's EQ at once, as they all
// share one state tree.
class MasteringComponent : public juce::Component, public PresetManagerListener, public juce::Button::Listener
{
public:
    // Restores the EQ preset named in the settings, when its file exists.
    explicit MasteringComponent (Mastering_eq_host& processor);
    ~MasteringComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // A file that cannot be read as an EQ state changes nothing and is reported.
    bool selectedPresetChanged (const juce::File& file, const juce::String& name) override;
    // Writes the state whole or not at all; the preset's name is kept only when it was written.
    void savePreset (const juce::File& file, const juce::String& name) override;

    // The folder of the EQ preset files, beside the settings file.
    static juce::File presetFolder();

    Mastering_eq_host& processor;
    AnalogEQPluginEditor<8, 1> editor;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> attachments;
    std::unique_ptr<DrawableButtonAdapter> auditionButton;
    std::unique_ptr<DrawableButtonAdapter> eqResetButton;
    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<juce::Label> presetLabel;

private:
    void rememberPresetName (const juce::String& name);

    // While the preset bar is built it writes a missing DEFAULT preset; that write is not the
    // user's choice and leaves the remembered preset name alone.
    bool buildingPresetBar = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringComponent)
};
