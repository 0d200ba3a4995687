#include "SceneComponent.h"

SceneComponent::SceneComponent (Osc_proxy_pump& proxies_) : proxies (proxies_)
{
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
