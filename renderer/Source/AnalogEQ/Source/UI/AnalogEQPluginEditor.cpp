/*
 * Stacks the band editor over the response display. The band editor is built first because the
 * display takes a pointer to it, and is raised afterwards because the display was added later.
 * setSize comes last, since it triggers resized, which uses both.
 */
#include "AnalogEQPluginEditor.h"

template <std::size_t NumBands, std::size_t NumChannelSets>
AnalogEQPluginEditor<NumBands, NumChannelSets>::AnalogEQPluginEditor (Processor& processor_)
    : juce::AudioProcessorEditor (processor_), processor (processor_)
{
    setOpaque (true);
    bandEditor = std::make_unique<CompactControlPointEditorComponent> (processor.getValueTreeState());
    addAndMakeVisible (*bandEditor);
    transferFunction =
        std::make_unique<TransferFunctionComponent<NumBands, NumChannelSets>> (processor, bandEditor.get());
    addAndMakeVisible (*transferFunction);
    bandEditor->toFront (false);
    setSize (600, 400);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
AnalogEQPluginEditor<NumBands, NumChannelSets>::~AnalogEQPluginEditor()
{
    processor.editorBeingDeleted (this);
    bandEditor = nullptr;
    transferFunction = nullptr;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEQPluginEditor<NumBands, NumChannelSets>::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff232c30));
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEQPluginEditor<NumBands, NumChannelSets>::resized()
{
    transferFunction->setBounds (getLocalBounds());
    const int w = bandEditor->getWidth(), h = bandEditor->getHeight();
    const int fitted = std::min (h, getHeight());
    // In a height of 400 a panel 64 high sits at y = 336. In a height of 40 it goes to -12,
    // cropped equally at top and bottom.
    bandEditor->setTopLeftPosition ((getWidth() - w) / 2, getHeight() - fitted + (fitted - h) / 2);
}

template class AnalogEQPluginEditor<8, 1>;
