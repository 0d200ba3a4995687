#include "DeviceComponent.h"

#include "DSP/Processor/OrvaneAudioProcessor.h"

namespace
{
// Meters of a processor built with meters of another kind (tests) show nothing.
zk::Level_analyzer& or_idle (zk::Level_analyzer* analyzer)
{
    static zk::Level_analyzer idle;
    return analyzer != nullptr ? *analyzer : idle;
}
} // namespace

DeviceComponent::DeviceComponent (Application_services& application_, OrvaneAudioProcessor& processor)
    : application (application_)
{
    ioMeters =
        std::make_unique<IOMeterComponent> (or_idle (processor.input_levels()), or_idle (processor.output_levels()));
    addAndMakeVisible (*ioMeters);
}

void DeviceComponent::resized()
{
    ioMeters->setBounds (getLocalBounds());
}
