#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "DSP/Renderer/Level_analyzer.h"
#include "Meter_list.h"
#include "ResizerBar.h"

// The meters of the IN : OUT page: the inputs above the outputs, with a divider between
// them that can be dragged and is re-centred by a double click.
class IOMeterComponent : public juce::Component
{
public:
    IOMeterComponent (zk::Level_analyzer& inputs, zk::Level_analyzer& outputs);
    ~IOMeterComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Meter_list& getInputMeters() { return *inputMeters; }
    Meter_list& getOutputMeters() { return *outputMeters; }
    ResizerBar& getResizerBar() { return *resizerBar; }

private:
    juce::StretchableLayoutManager layout;
    std::unique_ptr<Meter_list> inputMeters;
    std::unique_ptr<Meter_list> outputMeters;
    std::unique_ptr<ResizerBar> resizerBar;
};
