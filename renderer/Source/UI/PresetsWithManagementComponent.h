#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Application_services.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "UI/Scene/PresetManager.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/PresetsComponent.h"

// The PRESETS page: the grid that loads a settings preset over OSC, and a SAVE / MANAGE bar
// that keeps the whole configuration (a copy of the settings file) under a name.
class PresetsWithManagementComponent : public juce::Component, private PresetManagerListener
{
public:
    static constexpr const char* presetExtension = ".ORVNSettings";

    PresetsWithManagementComponent (Application_services& application,
                                    OrvaneAudioProcessor& processor,
                                    orvn::ORVNOSCClient& client);
    ~PresetsWithManagementComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    Application_services& application;
    OrvaneAudioProcessor& processor;
    std::unique_ptr<PresetsComponent> presets;
    std::unique_ptr<PresetManager> presetManager;

private:
    // Settings presets load through the grid; the bar only saves them.
    bool selectedPresetChanged (const juce::File&, const juce::String&) override { return true; }
    void savePreset (const juce::File& file, const juce::String& name) override;

    // Writes the preset into folder from the settings file as it is on disk; the reason when it cannot.
    juce::String writePreset (const juce::File& folder, const juce::String& name);

    // While the page is built, start-up has not restored the stored state yet: saving the
    // live state then would overwrite it.
    bool building = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsWithManagementComponent)
};
