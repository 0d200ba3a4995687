#pragma once

#include <cstddef>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "AnalogEQ/Source/DSP/AnalogEQPluginProcessor.h"
#include "CompactControlPointEditorComponent.h"
#include "TransferFunctionComponent.h"

// The EQ editor: the response display over its whole area and the band editor floating above
// it. It edits the processor only through the processor's parameters.
template <std::size_t NumBands, std::size_t NumChannelSets>
class AnalogEQPluginEditor : public juce::AudioProcessorEditor
{
public:
    using Processor = AnalogEqAudioProcessor<NumBands, NumChannelSets>;

    explicit AnalogEQPluginEditor (Processor& processor);
    ~AnalogEQPluginEditor() override;

    void paint (juce::Graphics& g) override;
    // The display fills the editor; the band editor goes back to the bottom centre.
    void resized() override;

    TransferFunctionComponent<NumBands, NumChannelSets>& getTransferFunction() { return *transferFunction; }
    CompactControlPointEditorComponent& getBandEditor() { return *bandEditor; }

private:
    Processor& processor;
    std::unique_ptr<TransferFunctionComponent<NumBands, NumChannelSets>> transferFunction;
    std::unique_ptr<CompactControlPointEditorComponent> bandEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogEQPluginEditor)
};

extern template class AnalogEQPluginEditor<8, 1>;
