/*
 * Stacks the two meter lists with a draggable divider between them and leaves their final bounds
 * to a stretchable layout. The layout knows its items by index, so inputs, divider and outputs
 * must stay 0, 1 and 2 both in the constructor and in the array that resized() passes.
 */
#include "IOMeterComponent.h"

IOMeterComponent::IOMeterComponent (zk::Level_analyzer& inputs, zk::Level_analyzer& outputs)
{
    inputMeters = std::make_unique<Meter_list> (inputs);
    addAndMakeVisible (*inputMeters);
    // The list also draws its name as the title along its left edge.
    inputMeters->setName ("INPUTS");

    outputMeters = std::make_unique<Meter_list> (outputs);
    addAndMakeVisible (*outputMeters);
    outputMeters->setName ("OUTPUTS");

    resizerBar = std::make_unique<ResizerBar> (&layout, 1, false);
    addAndMakeVisible (*resizerBar);
    resizerBar->setName ("new component");

    // Negative sizes are proportions of the height.
    layout.setItemLayout (0, 180, -0.8, -0.5);
    // Equal minimum, maximum and preferred sizes fix the divider at 4 pixels.
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 180, -0.8, -0.5);

    setSize (600, 400);
    setOpaque (true);
}

IOMeterComponent::~IOMeterComponent()
{
    resizerBar.reset();
    inputMeters.reset();
    outputMeters.reset();
}

void IOMeterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void IOMeterComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    inputMeters->setBounds (0, 0, width, juce::roundToInt (height * 0.466));
    outputMeters->setBounds (0, juce::roundToInt (height * 0.533), width, juce::roundToInt (height * 0.466));
    resizerBar->setBounds (0, height / 2 - 8, width, 16);

    juce::Component* items[] = {inputMeters.get(), resizerBar.get(), outputMeters.get()};
    // The two flags stack the items vertically and stretch each to the full width.
    layout.layOutComponents (items, 3, 0, 0, width, height, true, true);
}
