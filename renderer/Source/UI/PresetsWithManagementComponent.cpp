/*
 * Lays out the preset grid with the save bar over it, and turns a save request into a named copy
 * of the settings file. savePreset() first brings that file up to date, because writePreset()
 * works from the bytes on disk and not from the live settings. The copy is decoded, adjusted,
 * encoded again and written atomically. Only when this succeeds does the name become the current
 * preset, which the constructor selects again on the next start.
 */
#include "PresetsWithManagementComponent.h"

#include <iostream>

#include "zk_utils/AppProperties.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Settings_codec.h"
#include "zk_utils/Settings_keys.h"

namespace
{
// Used in two places: in the user settings for the current preset, and inside each preset file for
// its own name.
const char* const preset_name_key = "presetName";
} // namespace

PresetsWithManagementComponent::PresetsWithManagementComponent (Application_services& application_,
                                                                OrvaneAudioProcessor& processor_,
                                                                orvn::ORVNOSCClient& client)
    : application (application_), processor (processor_)
{
    presets = std::make_unique<PresetsComponent> (client);
    addAndMakeVisible (*presets);
    // PresetManagerListener is a private base, so the conversion has to be made here, where it is
    // accessible; make_unique could not do it.
    presetManager = std::make_unique<PresetManager> (processor.getPresetDirectory(),
                                                     presetExtension,
                                                     static_cast<PresetManagerListener&> (*this),
                                                     &application.alerts());
    addAndMakeVisible (*presetManager);
    setSize (1000, 800);
    // Cleared only once the manager exists: a save requested during its construction keeps the
    // stored settings, a later one takes the live state.
    building = false;
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    presetManager->setSelectedPreset (settings->getValue (preset_name_key));
}

PresetsWithManagementComponent::~PresetsWithManagementComponent() = default;

void PresetsWithManagementComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
}

void PresetsWithManagementComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    presets->setBounds (0, 0, w, h);
    // The bar lies over the grid and in front of it, being added later. At 1000 by 800 it is at x
    // 275, y 700.
    presetManager->setBounds (w / 2 - 225, h - 100, 450, 50);
}

void PresetsWithManagementComponent::savePreset (const juce::File&, const juce::String& name)
{
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    if (building)
    {
        // The settings as stored are the configuration to keep; a first start has none on disk yet.
        if (!settings->getFile().existsAsFile())
            settings->save();
    }
    else
    {
        // Both steps must come before writePreset(): the first puts the live state into the
        // settings, the second puts the settings on disk, where the copy is read from.
        application.saveApplicationState();
        settings->saveIfNeeded();
    }

    // An empty text means success; anything else is the reason for the log.
    const auto problem = writePreset (processor.getPresetDirectory(), name);
    if (problem.isNotEmpty())
    {
        // The old preset and the current name stay as they were.
        std::clog << "Could not save preset " << name << ": " << problem << std::endl;
        application.alerts().show_warning (TRANS ("Preset not saved"), TRANS ("Could not save preset") + " " + name);
        return;
    }
    settings->setValue (preset_name_key, name);
    settings->saveIfNeeded();
}

juce::String PresetsWithManagementComponent::writePreset (const juce::File& folder, const juce::String& name)
{
    const auto target = folder.getChildFile (name + presetExtension);
    // The parent check also catches names without a slash that still resolve elsewhere, such as
    // one with a leading ~, which getChildFile() takes as an absolute path on POSIX systems.
    if (name.isEmpty() || name.containsAnyOf ("/\\") || target.getParentDirectory() != folder)
        return "the name leads out of the preset folder";
    if (target.isDirectory())
        return "a folder " + target.getFullPathName() + " is in the way";

    const auto source = zk::AppProperties::getInstance()->getUserSettings()->getFile();
    // The read is limited to max_settings_bytes, and nothing has been written yet, so a failure
    // here or in decoding leaves an existing preset untouched.
    const auto stored = zk::read_regular_file (source, zk::max_settings_bytes);
    if (!stored.failure.empty())
        return "the settings file " + source.getFullPathName() + " cannot be read";
    auto decoded = zk::decode_settings (stored.bytes.data(), stored.bytes.size());
    if (!decoded.properties.has_value())
        return "the settings file " + source.getFullPathName() + " cannot be read (" + decoded.problem + ")";

    // A loaded preset keeps the page shown, and knows its own name.
    auto properties = *decoded.properties;
    // Only the decoded copy is changed; the user settings keep their active tab.
    properties.remove (juce::StringRef (zk::settings_keys::main_window_active_tab));
    properties.set (preset_name_key, name);
    const auto bytes = zk::encode_settings (properties);

    const auto* calls = zk::AppProperties::file_system;
    // An atomic write replaces an existing preset as a whole, so a failure midway does not leave
    // half a file under its name.
    const auto problem = zk::write_file_atomically (
        target, bytes.getData(), bytes.getSize(), calls != nullptr ? *calls : zk::posix_file_system());
    return juce::String (problem);
}
