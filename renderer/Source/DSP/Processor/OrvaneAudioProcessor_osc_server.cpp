// What the OSC server asks of the processor.
#include "OrvaneAudioProcessor.h"
#include "zk_utils/AppProperties.h"

// Returns the gain as set, even while muted: mute is a value of its own, and processBlock combines
// the two.
float OrvaneAudioProcessor::get_master_gain() const
{
    return static_cast<float> (static_cast<double> (master_gain.getValue()));
}

bool OrvaneAudioProcessor::is_master_muted() const
{
    return static_cast<bool> (master_mute.getValue());
}

juce::String OrvaneAudioProcessor::current_preset_name()
{
    // Read from the user settings at each call; the result is empty when no name is stored.
    return zk::AppProperties::getInstance()->getUserSettings()->getValue ("presetName");
}

void OrvaneAudioProcessor::apply_global_transform (const Transform& transform)
{
    set_global_transform (transform.toOpenGL());
}

void OrvaneAudioProcessor::apply_reference_point (float x, float y, float z)
{
    set_reference_point (Vec3f (x, y, z));
}

void OrvaneAudioProcessor::for_each_live_source (const std::function<void (const Source&)>& fn)
{
    read_locked_call (
        [&]
        {
            for_each_source (
                [&] (const Source& source)
                {
                    fn (source);
                    // Returning true keeps the walk going, so fn sees every slot in use and cannot
                    // stop it.
                    return true;
                });
        });
}

int OrvaneAudioProcessor::input_channel_count() const
{
    // Not clamped, unlike get_num_input_channels, so it can exceed the number of source slots.
    return getTotalNumInputChannels();
}

Osc_player& OrvaneAudioProcessor::osc_player()
{
    return player;
}

void OrvaneAudioProcessor::osc_alert (const juce::String& message)
{
    alert (message);
}
