/*
 * Shows and edits the timecode channel through a juce::Value shared with the timecode source, and
 * polls that source for everything else. A user's edit goes from the slider into the value; a
 * change of the value, from here or elsewhere, comes back through valueChanged() to the slider.
 * That last step sends no notification, which keeps the two from triggering each other. Each tick
 * renews the timecode text and fits the slider to the inputs present.
 */
#include "DeviceComponent.h"

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "zk_utils/Number_text.h"

namespace
{
// Meters of a processor built with meters of another kind (tests) show nothing.
zk::Level_analyzer& or_idle (zk::Level_analyzer* analyzer)
{
    // Static because a reference to it is handed out and kept by the meters: it has to outlive
    // them. Every caller without an analyzer shares this one.
    static zk::Level_analyzer idle;
    return analyzer != nullptr ? *analyzer : idle;
}

std::unique_ptr<juce::Label> caption (const juce::String& text)
{
    auto label = std::make_unique<juce::Label> ("new label", text);
    label->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    return label;
}
} // namespace

// The processor also serves as the timecode source. Each side's analyzer is checked separately, so
// one missing kind of meter does not silence the other.
DeviceComponent::DeviceComponent (Application_services& application_, OrvaneAudioProcessor& processor)
    : DeviceComponent (application_, processor, or_idle (processor.input_levels()), or_idle (processor.output_levels()))
{
}

DeviceComponent::DeviceComponent (Application_services& application_,
                                  Timecode_input& timecode_,
                                  zk::Level_analyzer& inputs,
                                  zk::Level_analyzer& outputs)
    : application (application_), timecode (timecode_)
{
    setOpaque (true);

    auto* devices = application.getAudioDeviceManager();
    jassert (devices != nullptr);
    // The assertion does nothing in a release build; the page then comes up without a selector,
    // and later uses of it check for null.
    if (devices != nullptr)
    {
        deviceSelector = std::make_unique<OrvaneAudioDeviceSelectorComponent> (*devices, application.alerts());
        addAndMakeVisible (*deviceSelector);
    }

    ioMeters = std::make_unique<IOMeterComponent> (inputs, outputs);
    addAndMakeVisible (*ioMeters);

    timecodeMonitorCaption = caption (juce::translate ("TIMECODE MONITOR"));
    addAndMakeVisible (*timecodeMonitorCaption);

    channelSlider = std::make_unique<juce::Slider> ("new slider");
    // A provisional range: tick() replaces it with one from -1, meaning no channel, up to the last
    // input.
    channelSlider->setRange (0, 64, 1);
    channelSlider->setSliderStyle (juce::Slider::IncDecButtons);
    channelSlider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 140, 50);
    channelSlider->setTooltip (
        juce::translate ("Channel to listen on for LTC time code. Set to 0 to not listen for TC."));
    channelSlider->addListener (this);
    addAndMakeVisible (*channelSlider);

    // Placeholder text until the first tick() writes the decoded timecode.
    timecodeDisplay = std::make_unique<juce::Label> ("new label", "10:99:22:999");
    timecodeDisplay->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 22.0f, juce::Font::plain)
                                  .withTypefaceStyle ("Regular"));
    timecodeDisplay->setJustificationType (juce::Justification::centred);
    timecodeDisplay->setEditable (false, false, false);
    timecodeDisplay->setColour (juce::Label::backgroundColourId, juce::Colour (0xff627c81));
    timecodeDisplay->setColour (juce::Label::outlineColourId, juce::Colour (0xff627c81));
    timecodeDisplay->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    timecodeDisplay->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*timecodeDisplay);

    channelCaption = caption (juce::translate ("TIMECODE INPUT CHANNEL"));
    addAndMakeVisible (*channelCaption);

    // Shown 1-based; 0 (or anything that is no number) switches LTC off.
    channelSlider->textFromValueFunction = [] (double value)
    { return value == -1.0 ? juce::translate ("NONE") : juce::String (static_cast<int> (value + 1.0)); };
    // The two functions are inverses: the stored value 2 is shown as "3", and typing "3" gives 3 -
    // 1 = 2 again. Typing "0" gives -1, which is shown as the word for none.
    channelSlider->valueFromTextFunction = [] (const juce::String& text) { return zk::number_at_start (text) - 1.0; };

    // From here on this value and the player's share one source, so an assignment to either is
    // seen by both. The listener hears only of later changes, so the channel already stored is
    // fetched by the direct call to showChannel().
    ltcChannel.referTo (timecode.ltc_channel());
    ltcChannel.addListener (this);
    showChannel();

    // This calls resized(), which uses the captions, slider, display and meters without null
    // checks: they must all exist by now.
    setSize (1000, 1000);
    if (deviceSelector != nullptr)
    {
        deviceSelector->updateAllControls();
        deviceSelector->setRowHeight (50);
    }
}

DeviceComponent::~DeviceComponent()
{
    // Both listeners are removed before the resets, since channelSlider is null after its own.
    ltcChannel.removeListener (this);
    channelSlider->removeListener (this);
    deviceSelector.reset();
    ioMeters.reset();
    timecodeMonitorCaption.reset();
    channelSlider.reset();
    timecodeDisplay.reset();
    channelCaption.reset();
}

void DeviceComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
}

void DeviceComponent::resized()
{
    const int H = getHeight();
    if (deviceSelector != nullptr)
        // Down to 25 pixels above the timecode channel's caption: at the smallest unscaled page
        // the buffer size box, the last one, still fits under the type box and the captions.
        deviceSelector->setBounds (50, 50, 250, H - 315);
    // The timecode controls hang from the bottom edge. At a height of 1000 this caption starts at
    // 760, the slider covers 790 to 840 and the display 900 to 950, while the selector above ends
    // at 50 + 685 = 735.
    channelCaption->setBounds (50, H - 240, 250, 30);
    channelSlider->setBounds (50, H - 210, 250, 50);
    timecodeMonitorCaption->setBounds (50, H - 130, 250, 30);
    timecodeDisplay->setBounds (50, H - 100, 250, 50);
    ioMeters->setBounds (352, 0, getWidth() - 352, H);
}

void DeviceComponent::sliderValueChanged (juce::Slider* slider)
{
    // Only the user's edits reach here: the slider is set from the value without notification.
    if (slider == channelSlider.get())
        ltcChannel = static_cast<int> (slider->getValue());
}

void DeviceComponent::valueChanged (juce::Value&)
{
    showChannel();
}

// With channel 5 stored and two inputs present, the range ends at 1 and the slider shows "2"; once
// eight inputs are back, the next tick shows "6" again.
void DeviceComponent::showChannel()
{
    // The slider clamps what it shows to the inputs there are now; the stored channel stays,
    // so a device that is briefly gone, or smaller, does not move LTC to another input.
    channelSlider->setValue (static_cast<double> (static_cast<int> (ltcChannel.getValue())),
                             juce::dontSendNotification);
}

// Two decimals keep a rate of 29.97 apart from one of 30.00.
juce::String DeviceComponent::timecodeText (const Timecode_input::Decoded& decoded)
{
    return decoded.timecode.toString() + "@" + juce::String (decoded.frame_rate, 2) + " X " +
           juce::String (decoded.speed, 1);
}

void DeviceComponent::tick()
{
    timecodeDisplay->setText (timecodeText (timecode.decoded_ltc()), juce::dontSendNotification);

    const int inputs = timecode.input_channel_count();
    // The range is set before the channel is shown, so the stored channel is clamped against the
    // inputs of this moment. Eight inputs give -1 to 7; with none, the lower limit of 0 for the
    // upper end keeps the range from collapsing to a single value, and the slider is disabled
    // below.
    channelSlider->setRange (-1.0, static_cast<double> (std::max (0, inputs - 1)), 1.0);
    showChannel();
    channelSlider->setEnabled (inputs > 0);
}
