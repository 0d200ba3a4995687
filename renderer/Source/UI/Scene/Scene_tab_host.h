#pragma once

#include <gen-cpp/orvane_types.h>

#include "UI/Scene/Osc_proxy_pump.h"
#include "UI/Scene/Scene_player.h"
#include "orvn_math/Transform.h"
#include "orvn_scene_view/Scene_editor_handler.h"

class ORVNOSCServer;

// What the SCENE page needs of the engine: the sources to show and drag, the OSC server that
// holds the proxy sources and the global transform, and the state it must respect.
class Scene_tab_host : public Osc_proxy_pump
{
public:
    virtual Scene_editor_handler& scene_handler() = 0;
    // Its proxy list and global transform; message thread.
    virtual ORVNOSCServer& scene_osc_server() = 0;
    // Renders with the transform from now on; one that is not finite is refused.
    virtual void apply_global_transform (const Transform& transform) = 0;
    // Every live source.
    virtual zk::orvane::model::ScenePreset getPreset() const = 0;
    // Settings come from a preset for the next start: write none.
    virtual bool is_restart_pending() const = 0;
    // Input channels of the running device; 0 without one.
    virtual int input_channel_count() const = 0;
    virtual const Scene_player& scene_player() const = 0;
};
