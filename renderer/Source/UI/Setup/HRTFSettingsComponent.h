#pragma once

#include <functional>
#include <memory>

#include <gen-cpp/orvane_types.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The HRTF settings of the working setup, in the SPEAKERS page's callout: the dataset and the
// smallest grid of virtual speakers the binaural renderer uses. Each change writes its one
// field and runs the apply callback; closing (deleting) the panel runs the preview callback.
class HRTFSettingsComponent : public juce::Component,
                              public juce::ComboBox::Listener,
                              public juce::Slider::Listener,
                              public juce::Button::Listener
{
public:
    HRTFSettingsComponent (zk::orvane::model::HRTFSettings& settings,
                           std::function<void()> applyCallback,
                           std::function<void()> previewCallback,
                           const juce::StringArray& datasets);
    ~HRTFSettingsComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // The dataset names of the program's HRIR archive.
    static juce::StringArray installedDatasets();

    juce::ComboBox& getDatasetBox() { return *datasetBox; }
    juce::Slider& getAzimuthSlider() { return *azimuthSlider; }
    juce::Slider& getElevationSlider() { return *elevationSlider; }
    juce::ToggleButton& getLowerHalfToggle() { return *lowerHalfToggle; }

private:
    zk::orvane::model::HRTFSettings& settings;
    std::function<void()> applyCallback;
    std::function<void()> previewCallback;
    std::unique_ptr<juce::Label> datasetLabel;
    std::unique_ptr<juce::ComboBox> datasetBox;
    std::unique_ptr<juce::Label> minAzimuthLabel;
    std::unique_ptr<juce::Label> minElevationLabel;
    std::unique_ptr<juce::Slider> azimuthSlider;
    std::unique_ptr<juce::Slider> elevationSlider;
    std::unique_ptr<juce::ToggleButton> lowerHalfToggle;
};
