#include "SceneComponent.h"

#include "DSP/Processor/OrvaneAudioProcessor.h"

SceneComponent::SceneComponent (OrvaneAudioProcessor& processor_)
    : sceneEditor (&processor_, &view_settings), processor (processor_)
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
    processor.osc_server.pump_proxies();
}
