/*
 * Answers the setup editor's questions by passing each one to the audio processor; its own work is
 * turning the processor's saved state into a byte string.
 */
#include "Processor_setup_renderer.h"

#include "DSP/Processor/OrvaneAudioProcessor.h"

zk::orvane::model::Speaker_setup Processor_setup_renderer::applied_setup (bool for_display) const
{
    return processor.get_speaker_setup (for_display);
}

zk::math::Vec3f Processor_setup_renderer::listener_point() const
{
    return processor.get_speaker_listener();
}

std::string Processor_setup_renderer::state_bytes()
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // An empty block gives an empty string without touching its data pointer.
    if (block.getSize() == 0)
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

bool Processor_setup_renderer::restart_pending() const
{
    return processor.restart_pending.load();
}

Scene_editor_handler& Processor_setup_renderer::scene_handler()
{
    return processor;
}
