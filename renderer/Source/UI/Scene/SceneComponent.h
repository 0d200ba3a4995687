#pragma once

#include "UI/Scene/Osc_proxy_pump.h"
#include "UI/Scene/Stored_scene_view_settings.h"
#include "UI/Stub_page.h"
#include "orvn_scene_view/SceneEditor.h"

// The SCENE page: the scene view over the whole page. Its timer runs the OSC proxy sources'
// pass every 20 ms, so OSC-driven sources move whether or not the page shows.
class SceneComponent : public Stub_page, private juce::Timer
{
public:
    SceneComponent (Scene_editor_handler& handler, Osc_proxy_pump& proxies);
    ~SceneComponent() override;

    void resized() override;

private:
    Stored_scene_view_settings view_settings;

public:
    SceneEditor sceneEditor;

private:
    void timerCallback() override;

    Osc_proxy_pump& proxies;
};
