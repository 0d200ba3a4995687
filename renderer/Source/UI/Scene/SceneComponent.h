#pragma once

#include "UI/Scene/Osc_proxy_pump.h"
#include "UI/Scene/SceneEditor.h"
#include "UI/Stub_page.h"

// The SCENE page. Its timer runs the OSC proxy sources' pass every 20 ms, so OSC-driven
// sources move whether or not the page shows.
class SceneComponent : public Stub_page, private juce::Timer
{
public:
    explicit SceneComponent (Osc_proxy_pump& proxies);
    ~SceneComponent() override;

    void resized() override;

    SceneEditor sceneEditor;

private:
    void timerCallback() override;

    Osc_proxy_pump& proxies;
};
