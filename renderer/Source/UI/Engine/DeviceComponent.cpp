#include "DeviceComponent.h"

DeviceComponent::DeviceComponent (Application_services& application_, OrvaneAudioProcessor& processor_)
    : application (application_), processor (processor_)
{
    addAndMakeVisible (ioMeters);
}

void DeviceComponent::resized()
{
    ioMeters.setBounds (getLocalBounds());
}
