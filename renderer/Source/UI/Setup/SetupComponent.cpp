#include "SetupComponent.h"

SetupComponent::SetupComponent (Application_services& application_, OrvaneAudioProcessor& processor_)
    : application (application_), processor (processor_)
{
}

void SetupComponent::setSpeakerSetup (const zk::orvane::model::Speaker_setup& new_setup)
{
    setup = new_setup;
    ++received;
    repaint();
}
