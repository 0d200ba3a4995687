/*
 * Lets the setup editor reach the audio processor through the Setup_renderer interface; it keeps
 * only a reference, so the processor must outlive it.
 */
#pragma once

#include "UI/Setup/Setup_renderer.h"

class OrvaneAudioProcessor;

// The speaker setup editor's view of the processor.
class Processor_setup_renderer : public Setup_renderer
{
public:
    explicit Processor_setup_renderer (OrvaneAudioProcessor& processor) : processor (processor) {}

    zk::orvane::model::Speaker_setup applied_setup (bool for_display) const override;
    zk::math::Vec3f listener_point() const override;
    std::string state_bytes() override;
    bool restart_pending() const override;
    Scene_editor_handler& scene_handler() override;

private:
    OrvaneAudioProcessor& processor;
};
