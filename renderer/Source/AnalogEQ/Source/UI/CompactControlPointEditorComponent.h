#pragma once

#include <cstddef>
#include <limits>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ParameterSlider.h"

// The band editor: a small floating panel with the number, type, frequency, gain and Q of one
// EQ band, bound to that band's parameters. The display attaches it to the band nearest the
// mouse and places it beside that band's point.
class CompactControlPointEditorComponent : public juce::Component,
                                           public juce::ComboBox::Listener,
                                           public juce::Slider::Listener
{
public:
    explicit CompactControlPointEditorComponent (juce::AudioProcessorValueTreeState& state);
    ~CompactControlPointEditorComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void sliderValueChanged (juce::Slider* slider) override;

    // Binds the editor to band and places it next to position (in the parent's coordinates),
    // below the point or above it, whichever keeps it inside. The same band at the same
    // position changes nothing.
    void attach (std::size_t band, const juce::Point<int>& position);

    std::size_t getCurrentBand() const noexcept { return currentBand; }

    juce::AudioProcessorValueTreeState& state;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBoxAttachments;
    std::size_t currentBand = std::numeric_limits<std::size_t>::max();
    juce::Point<int> currentPosition{-1, -1};

    std::unique_ptr<juce::ComboBox> typeBox;
    std::unique_ptr<juce::Label> bandLabel;
    std::unique_ptr<ParameterSlider> freqSlider;
    std::unique_ptr<ParameterSlider> gainSlider;
    std::unique_ptr<ParameterSlider> qSlider;
    std::unique_ptr<juce::Label> altLabel;

private:
    void place (const juce::Point<int>& position);
    void rebuildTypeList();
    juce::String channelDigit (std::size_t band) const;
    void bind (ParameterSlider& bar, const juce::String& id);
    void repaintParent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactControlPointEditorComponent)
};
