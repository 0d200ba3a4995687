#include "SceneComponent.h"

SceneComponent::SceneComponent (Scene_editor_handler& handler, Osc_proxy_pump& proxies_)
    : sceneEditor (&handler, &view_settings), proxies (proxies_)
{
    sceneEditor.setAllowSourceEditing (true);
    addAndMakeVisible (sceneEditor);
    startTimer (20);
}

SceneComponent::~SceneComponent()
{
    stopTimer();
}

void SceneComponent::resized()
{
    sceneEditor.setBounds (getLocalBounds());
}

void SceneComponent::timerCallback()
{
    proxies.pump_osc_proxies();
}
