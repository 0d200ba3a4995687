/*
 * Keeps what outlives a session: the speaker setup as host state, master gain and mute, the
 * mastering EQ state, and presets that replace the settings file and relaunch the program. A
 * loaded setup is first built into a render configuration, then swapped in under render_lock and
 * config_swap, and the meters are relabelled from it. Views can write the master values directly,
 * so publish_master_controls checks them before storing block_gain and block_mute. Loading a
 * preset has a fixed order: check the name, read, validate, stage, replace, relaunch, quit.
 */
#include <cmath>
#include <iostream>

#include "Meter_colour.h"
#include "OrvaneAudioProcessor.h"
#include "Output_channel_map.h"
#include "Preset_check.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Settings_codec.h"
#include "zk_utils/Settings_keys.h"

namespace model = zk::orvane::model;

namespace
{
// A preset name is a plain file name: no folders, no way out of the preset folder.
bool is_plain_name (const juce::String& name)
{
    // A zero byte would make C functions see a shorter name than the one checked here. "Hall.v2"
    // passes; ".." and "a/b" do not.
    const auto bytes = name.toStdString();
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsChar ('/') && !name.containsChar ('\\') &&
           bytes.find ('\0') == std::string::npos && bytes.size() == std::strlen (name.toRawUTF8());
}
} // namespace

void OrvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // setStateInformation replaces speaker_setup under this same lock, so the text is not taken
    // from a half-moved setup.
    const juce::ScopedLock lock (render_lock);
    const auto bytes = model::to_string (speaker_setup);
    destination.setSize (bytes.size(), false);
    destination.copyFrom (bytes.data(), 0, bytes.size());
}

void OrvaneAudioProcessor::setStateInformation (const void* data, int size)
{
    // Declared outside the try block so that it is destroyed after the locks are released: freeing
    // the old configuration holds up nobody who waits for render_lock or config_swap.
    std::unique_ptr<Render_configuration> retired;
    try
    {
        // Decoded, completed and built aside: nothing changes unless all of it works.
        auto decoded = model::from_memory<Speaker_setup> (static_cast<const uint8_t*> (data),
                                                          static_cast<uint32_t> (std::max (size, 0)));
        // Guarantees at least three groups: a setup with one group gains two empty ones, a setup
        // with five is left alone.
        while (decoded.groups.size() < 3)
            decoded.groups.emplace_back();

        const juce::ScopedLock lock (render_lock);
        const auto inputs = render_inputs (decoded, std::max (getBlockSize(), 0), getSampleRate());
        auto next = build_render_configuration (inputs);
        // Reallocated only when the channel count differs or the block grew; a smaller block
        // reuses the buffer. It follows the build, so a setup that fails to build leaves it
        // untouched.
        if (input_copy.getNumChannels() != inputs.num_inputs || input_copy.getNumSamples() < inputs.max_block_size)
            input_copy.setSize (inputs.num_inputs, inputs.max_block_size, false, true, false);

        const std::lock_guard<std::mutex> swap (config_swap);
        speaker_setup = std::move (decoded);
        retired = std::move (config);
        config = std::move (next);
        // The labels come from speaker_setup as well as from the configuration passed in, so both
        // must be in place before this call.
        apply_meter_labels (*config);
        // Stored last with release order: a thread that sees the flag through an acquire load also
        // sees the new setup and configuration.
        state_loaded.store (true, std::memory_order_release);
    }
    catch (const Too_few_outputs& e)
    {
        std::clog << "The speaker setup needs " << e.needed << " output channels; the device has " << e.present
                  << ": it is not applied." << std::endl;
        alert (juce::translate ("failed to load state: ") + e.what());
    }
    catch (const std::exception& e)
    {
        alert (juce::translate ("failed to load state: ") + e.what());
    }
}

void OrvaneAudioProcessor::apply_meter_labels (const Render_configuration& c)
{
    // Negative counts become 0; cast directly they would turn into huge sizes and the loops below
    // would clear nothing.
    const auto num_inputs = static_cast<std::size_t> (std::max (c.num_inputs, 0));
    const auto num_outputs = static_cast<std::size_t> (std::max (c.num_outputs, 0));
    for (auto ch = num_inputs; ch < Meter_bank::num_channels; ++ch)
        input_analyzer->clear_label (ch);
    for (auto ch = num_outputs; ch < Meter_bank::num_channels; ++ch)
        output_analyzer->clear_label (ch);

    for (const auto& group : speaker_setup.groups)
        for (const auto& speaker : group.speakers)
        {
            const auto mapped = map_output_channel (c.output_channel_map, speaker.output_channel);
            if (mapped >= Meter_bank::num_channels)
                continue;
            auto label = speaker.name;
            // The label adds the speaker's own channel, counted from 1, when it plays elsewhere.
            // With speakers on channels 0, 4 and 6, channel 4 plays on output 1, so its label ends
            // in " (5)".
            if (static_cast<int> (mapped) != speaker.output_channel)
                label += " (" + std::to_string (speaker.output_channel + 1) + ")";
            output_analyzer->set_label (mapped, label);
            output_analyzer->set_colour (mapped, 0x00000000u);
        }

    for (const auto& source : sources)
        if (source.channel >= 0 && source.channel < static_cast<int> (Meter_bank::num_channels))
        {
            const auto ch = static_cast<std::size_t> (source.channel);
            input_analyzer->set_label (ch, source.name);
            input_analyzer->set_colour (ch, meter_colour (source.colour));
        }
}

void OrvaneAudioProcessor::setMasterGain (float gain)
{
    // std::clamp would let a NaN through, since its comparisons are all false, so the test comes
    // first.
    if (!std::isfinite (gain))
    {
        std::clog << "Ignoring a non-finite master gain." << std::endl;
        return;
    }
    const auto clamped = std::clamp (gain, 0.0f, max_master_gain);
    master_gain = static_cast<double> (clamped);
    // juce::Value notifies its listeners asynchronously, so the gain is published here at once
    // rather than when valueChanged runs.
    publish_master_controls();
    zk::AppProperties::getInstance()->getUserSettings()->setValue (zk::settings_keys::master_gain,
                                                                   static_cast<double> (clamped));
    // A controller may send many a second; the disk sees the last of each second.
    master_saves.request();
}

void OrvaneAudioProcessor::setMasterMute (bool mute)
{
    master_mute = mute;
    publish_master_controls();
    zk::AppProperties::getInstance()->getUserSettings()->setValue (zk::settings_keys::master_mute, mute);
    master_saves.request();
}

void OrvaneAudioProcessor::valueChanged (juce::Value&)
{
    publish_master_controls();
}

OrvaneAudioProcessor::Decoded OrvaneAudioProcessor::decoded_ltc() const
{
    // One load serves all three fields, so they belong to the same reading.
    const auto ltc = player.ltcState.load();
    return {ltc.timecode, ltc.frame_rate, ltc.speed};
}

void OrvaneAudioProcessor::publish_master_controls()
{
    // The views write the values directly too: only finite gains within range reach the audio.
    const double requested = static_cast<double> (master_gain.getValue());
    // A non-finite value keeps the last published gain; a finite -2 becomes 0.
    const float gain = std::isfinite (requested) ? std::clamp (static_cast<float> (requested), 0.0f, max_master_gain)
                                                 : block_gain.load();
    block_gain.store (gain);
    block_mute.store (static_cast<bool> (master_mute.getValue()));
}

void OrvaneAudioProcessor::resetMasteringEQ()
{
    setMasteringState (juce::ValueTree ("STATE"));
}

void OrvaneAudioProcessor::setMasteringState (const juce::ValueTree& state)
{
    // The output EQs follow the main EQ's parameters: binding it reaches them.
    static const std::vector<std::unique_ptr<MasteringEQ>> no_outputs;
    const juce::ScopedLock lock (render_lock);
    share_mastering_state (mastering_state, state, mastering_eq, no_outputs);
}

MasteringEQ& OrvaneAudioProcessor::mastering_main_eq()
{
    return mastering_eq;
}

zk::Alert_notifier& OrvaneAudioProcessor::mastering_alerts()
{
    return *environment.alerts;
}

OrvaneAudioProcessor::ScenePreset OrvaneAudioProcessor::getPreset() const
{
    ScenePreset preset;
    for (const auto& source : sources)
        if (source.channel >= 0)
            preset.sources.push_back (source);
    return preset;
}

juce::File OrvaneAudioProcessor::getPresetDirectory()
{
    auto folder = zk::AppProperties::settings_folder().getChildFile ("Presets");
    folder.createDirectory();
    return folder;
}

std::vector<std::string> OrvaneAudioProcessor::relaunch_arguments (const juce::File& preset) const
{
    std::vector<std::string> arguments;
    // The subfolder is passed on so that the next process can use the same settings folder as this
    // one; the preset path comes last.
    if (!zk::AppProperties::subfolder.empty())
        arguments.push_back ("--settings-subfolder=" + zk::AppProperties::subfolder);
    arguments.push_back (preset.getFullPathName().toStdString());
    return arguments;
}

Preset_load_result OrvaneAudioProcessor::loadPreset (const juce::String& name)
{
    // One relaunch per process: whatever asks for another after it is too late.
    if (restart_pending)
        return Preset_load_result::relaunch_pending;
    if (!is_plain_name (name))
    {
        std::clog << "Refusing preset name \"" << name << "\": not a plain file name." << std::endl;
        return Preset_load_result::invalid_name;
    }
    const auto folder = getPresetDirectory();
    const auto file = folder.getChildFile (name + ".ORVNSettings");
    // Needed even after is_plain_name: on POSIX systems JUCE takes a path starting with ~ as
    // absolute, so a name without a slash can still resolve elsewhere.
    if (file.getParentDirectory() != folder)
    {
        std::clog << "Refusing preset name \"" << name << "\": outside the preset folder." << std::endl;
        return Preset_load_result::invalid_name;
    }
    if (!file.existsAsFile())
        return Preset_load_result::not_found;

    // Read and checked before anything is replaced: a preset the next start cannot read
    // leaves the settings as they are.
    // A FIFO or a device named like a preset would block or never end.
    const auto read = zk::read_regular_file (file, zk::max_settings_bytes);
    if (!read.failure.empty())
    {
        std::clog << "Refusing preset: " << read.failure << std::endl;
        alert ("The preset \"" + name + "\" cannot be loaded: " + juce::String (read.failure) +
               ". The settings are unchanged.");
        return Preset_load_result::unreadable;
    }
    // The bytes read once are the ones checked, staged and compared, so a change to the preset
    // file in between has no effect.
    const juce::MemoryBlock expected (read.bytes.data(), read.bytes.size());
    if (const auto problem = preset_problem (expected); problem.isNotEmpty())
    {
        std::clog << "Refusing preset " << file.getFullPathName() << ": " << problem << std::endl;
        alert ("The preset \"" + name + "\" cannot be loaded: " + problem + ". The settings are unchanged.");
        return Preset_load_result::unreadable;
    }

    // Copied and checked beside the settings before anything stops.
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    const auto target = settings->getFile();
    // Staged beside the target so that the final move stays within one folder. The condition below
    // runs in order: write, read back and compare, then move. The first failure stops the rest,
    // and the staged copy is deleted.
    const auto staged = target.getSiblingFile (target.getFileName() + ".preset");
    target.getParentDirectory().createDirectory();
    if (!staged.replaceWithData (expected.getData(), expected.getSize()) ||
        zk::read_regular_file (staged, zk::max_settings_bytes).bytes != read.bytes || !staged.moveFileTo (target))
    {
        staged.deleteFile();
        std::clog << "Could not copy preset " << file.getFullPathName() << " over the settings." << std::endl;
        return Preset_load_result::copy_failed;
    }
    // The settings in memory still hold the old values; without the reload, the save below would
    // write them over the preset.
    settings->reload();
    settings->removeValue (zk::settings_keys::main_window_active_tab);
    {
        const juce::ScopedLock lock (settings->getLock());
        settings->save();
    }

    // Set before the network goes down, so a second request meanwhile gets relaunch_pending. A
    // failed relaunch clears it and reopens the OSC socket and the server's listener.
    restart_pending = true;
    kill_networking();
    if (!environment.relauncher->relaunch (relaunch_arguments (file)))
    {
        // The settings are in place for the next start; this run goes on.
        std::clog << "Could not relaunch after loading preset " << name << "; keeping this instance running."
                  << std::endl;
        restart_pending = false;
        osc_server.open_socket();
        if (server != nullptr)
            server->restart_listener();
        return Preset_load_result::relaunch_failed;
    }
    // The next run starts from the preset: nothing this run changes may overwrite it.
    zk::AppProperties::getInstance()->stop_saving();
    environment.relauncher->quit();
    return Preset_load_result::loaded;
}
