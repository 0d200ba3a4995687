#pragma once

#include <functional>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

#include "Network/OSC/Server/Osc_player.h"
#include "orvn_math/Transform.h"

// What a preset load answered: only a loaded preset ends this instance.
enum class Preset_load_result
{
    loaded,
    invalid_name,
    not_found,
    copy_failed,
    relaunch_failed,
    relaunch_pending, // a relaunch has begun: this instance loads nothing more
    unreadable        // not a settings file this program can read; nothing was changed
};

// What the OSC server needs of the renderer it controls. Message thread.
class Osc_server_host
{
public:
    virtual ~Osc_server_host() = default;

    virtual float get_master_gain() const = 0;
    virtual bool is_master_muted() const = 0;
    virtual void setMasterGain (float gain) = 0;
    virtual void setMasterMute (bool muted) = 0;

    virtual Preset_load_result loadPreset (const juce::String& name) = 0;
    virtual juce::File getPresetDirectory() = 0;
    // The user setting "presetName", empty when not set.
    virtual juce::String current_preset_name() = 0;

    virtual void apply_global_transform (const Transform& transform) = 0;
    // Model axes.
    virtual void apply_reference_point (float x, float y, float z) = 0;

    // Every live source slot, in slot order.
    virtual void for_each_live_source (const std::function<void (const zk::orvane::model::Source&)>& fn) = 0;
    // As the audio bus layout counts them, not limited to the source count.
    virtual int input_channel_count() const = 0;

    virtual Osc_player& osc_player() = 0;

    // Shown to the user (asynchronously) as an error.
    virtual void osc_alert (const juce::String& message) = 0;
};
