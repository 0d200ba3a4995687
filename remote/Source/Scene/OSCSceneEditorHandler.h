#pragma once

#include <functional>
#include <map>
#include <vector>

#include "orvn_math/Transform.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_scene_view/Scene_editor_handler.h"

namespace orvn::remote
{
// The remote's scene view reaches the renderer's sources through this: it keeps a copy of
// the last "/orvn/scene" reply in the model's axes, holds a source where the user dragged
// it until the renderer has had time to follow, and sends drags back as position messages.
// Message thread only, so the locked calls take no lock.
class OSCSceneEditorHandler : public ORVNOSCClient::Listener, public Scene_editor_handler
{
public:
    using Clock = std::function<double()>;

    // Scenes a dragged source ignores after its last drag.
    static constexpr int held_scenes = 3;

    explicit OSCSceneEditorHandler (
        ORVNOSCClient& client, Clock now = [] { return juce::Time::getMillisecondCounterHiRes(); });
    ~OSCSceneEditorHandler() override;

    void sceneReceived (const Scene& scene) override;

    void write_locked_call (const std::function<void()>& fn) override { fn(); }
    void read_locked_call (const std::function<void()>& fn) override { fn(); }
    void for_each_source (const std::function<bool (const Source&)>& fn) override;
    Matrix44f get_source_transform() const override;
    void on_drag (const Source& source, const Position& position, int id) override;

    // A renderer this long without a scene is taken to be gone.
    static constexpr double silence_ms = 1000.0;

    // Asks for the next scene; true while the last one is less than `silence_ms` old.
    bool update();

    const std::vector<Source>& get_sources() const { return sources; }
    const ::Transform& get_global_transform() const { return globalTransform; }

    std::function<void (const Source&)> onSourceChanged;
    std::function<void()> onSourcesChanged;
    std::function<void (const orvn::Transform&)> onTransform;
    std::function<void (int)> onOscSourceCount;

private:
    void release_stale_pointers (const Scene& scene);
    void release_channel (int channel);
    void apply (Source& local, const orvn::Source& received);

    ORVNOSCClient& client;
    Clock now;
    // Reserved for the largest scene the client accepts, so the pointers the hover, focus
    // and drag tables keep into it never move.
    std::vector<Source> sources;
    std::map<int, int> dragAge;
    double lastSceneTime = 0.0;
    ::Transform globalTransform;
};
} // namespace orvn::remote
