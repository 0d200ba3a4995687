#pragma once

#include <string>

#include <gen-cpp/orvane_types.h>

#include "orvn_math/Vec.h"
#include "orvn_scene_view/Scene_editor_handler.h"

// What the speaker setup editor reads of the renderer. Message thread.
class Setup_renderer
{
public:
    virtual ~Setup_renderer() = default;

    // The applied setup; for display, a binaural setup's virtual speakers.
    virtual zk::orvane::model::Speaker_setup applied_setup (bool for_display) const = 0;
    // The point the speaker group renders for: the preview's reference point.
    virtual zk::math::Vec3f listener_point() const = 0;
    // The applied setup as a setup file holds it.
    virtual std::string state_bytes() = 0;
    // A settings preset is being loaded: the pages write no settings.
    virtual bool restart_pending() const = 0;
    // The sources for the preview (which hides them).
    virtual Scene_editor_handler& scene_handler() = 0;
};
