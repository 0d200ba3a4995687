#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include <juce_gui_basics/juce_gui_basics.h>

#include "AnalogEQ/Source/DSP/AnalogEQPluginProcessor.h"
#include "CompactControlPointEditorComponent.h"
#include "EqResponse.h"
#include "LRUCache.h"

// The EQ's response on a log-frequency, dB grid, with one draggable point per band. The curve
// is measured from a filter chain of the display's own (impulse, FFT), and finished curves are
// cached by everything they depend on. It steers the band editor: that always shows the band
// nearest the mouse, next to its point. Message thread.
template <std::size_t NumBands, std::size_t NumChannelSets> class TransferFunctionComponent : public juce::Component
{
public:
    using Processor = AnalogEqAudioProcessor<NumBands, NumChannelSets>;
    template <typename Value, std::size_t Capacity> using LRUCache = AnalogEQ::LRUCache<Value, Capacity>;
    using ControlPoints = std::array<juce::Point<int>, NumBands>;

    static constexpr std::size_t cacheCapacity = 64;

    TransferFunctionComponent (Processor& processor, CompactControlPointEditorComponent* bandEditor);
    ~TransferFunctionComponent() override;

    ControlPoints getControlPoints() const;
    // The first point within 10 pixels, lower bands first; index -1 when none is.
    std::pair<juce::Point<int>, int> getControlPointAt (juce::Point<int> position) const;
    std::pair<juce::Point<int>, int> getClosestControlPointAt (juce::Point<int> position) const;

    void paintResponseForChannel (juce::Graphics& g, const juce::Colour& colour, unsigned channelSet, bool audition);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    int getHoveredPoint() const noexcept { return hoveredPoint; }
    int getSelectedPoint() const noexcept { return selectedPoint; }
    int getAttachedPoint() const noexcept { return attachedPoint; }
    std::size_t cachedCurves() const { return pathCache.size(); }
    // The key of the curve paintResponseForChannel would draw now.
    std::string curveKey (unsigned channelSet, bool audition) const;

private:
    float value (std::size_t index) const;
    float normalised (std::size_t index) const;
    void write (std::size_t index, float newValue);
    void writeNormalised (std::size_t index, float newNormalised);
    const juce::NormalisableRange<float>& range (std::size_t index) const;
    juce::RangedAudioParameter& parameter (std::size_t index) const;
    unsigned editedSet() const;
    float maximumFrequency() const;
    bool auditionOn() const;
    int auditionBand() const;
    void attachBandEditor (int band);
    void paintGrid (juce::Graphics& g) const;
    void paintControlPoints (juce::Graphics& g) const;

    Processor& processor;
    CompactControlPointEditorComponent* bandEditor;
    LRUCache<juce::Path, cacheCapacity> pathCache;
    AnalogEQ::Curve::Response<NumBands> response;
    juce::Point<int> lastMousePosition;
    int hoveredPoint = -1;
    int selectedPoint = 0;
    int attachedPoint = 0;
    float qAtMouseDown = 0.0f;
    juce::Point<float> grabOffset;
    bool dragCursorShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferFunctionComponent)
};

extern template class TransferFunctionComponent<8, 1>;
