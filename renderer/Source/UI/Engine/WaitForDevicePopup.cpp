/*
 * Keeps retrying the audio device behind a small desktop window until an attempt succeeds or the
 * user settles for another device. show() starts the retry timer, and both the timer and the
 * button end in finish(), which lets the first of them through and ignores later ones. Messages
 * from the device manager decide in between whether the button can be pressed.
 */
#include "WaitForDevicePopup.h"

#include <algorithm>
#include <iostream>

namespace
{
// Tall enough for the type, input and output boxes with their captions at rows of 50, with
// margins of 50; on a lower screen the margins give way first.
constexpr int full_width = 600, full_height = 625;
constexpr int largest_margin = 50, smallest_margin = 10;
constexpr int message_height = 100, button_height = 50;
} // namespace

WaitForDevicePopup::WaitForDevicePopup (juce::AudioDeviceManager& manager, zk::Alert_notifier& alerts, Attempt attempt_)
    : deviceManager (manager), attempt (std::move (attempt_))
{
    deviceSelector = std::make_unique<OrvaneAudioDeviceSelectorComponent> (deviceManager, alerts);
    addAndMakeVisible (*deviceSelector);
    deviceSelector->setRowHeight (50);

    switchButton = std::make_unique<juce::TextButton> (juce::translate ("SWITCH DEVICE"));
    switchButton->setName ("new button");
    switchButton->addListener (this);
    switchButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    addAndMakeVisible (*switchButton);

    messageLabel = std::make_unique<juce::Label> (
        "new label",
        juce::translate ("Your last audio device could not be opened. This window closes once it is found or you "
                         "select another device."));
    messageLabel->setFont (juce::Font (22.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    messageLabel->setJustificationType (juce::Justification::centredLeft);
    messageLabel->setEditable (false, false, false);
    // Dragging on the text moves the window.
    messageLabel->setInterceptsMouseClicks (false, false);
    messageLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    messageLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    addAndMakeVisible (*messageLabel);

    setSize (full_width, full_height);
    centreWithSize (getWidth(), getHeight());
    // Registered after the button exists, because changeListenerCallback() dereferences it; the
    // destructor unregisters before releasing it for the same reason.
    deviceManager.addChangeListener (this);
}

WaitForDevicePopup::~WaitForDevicePopup()
{
    deviceManager.removeChangeListener (this);
    stopTimer();
    deviceSelector.reset();
    switchButton.reset();
    messageLabel.reset();
}

// Reports the outcome and leaves the window as it is; timerCallback() is what turns a success into
// finish().
bool WaitForDevicePopup::tryOpeningDevice() const
{
    const auto error = attempt();
    if (error.isEmpty())
        return true;
    std::clog << error << std::endl;
    return false;
}

// Caps the full size at the display's usable area. On an area 600 high the window is 600 high, and
// resized() then works with margins of 41 instead of 50.
void WaitForDevicePopup::fitScreen()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (getBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return;
    const auto area = display->userArea;
    setBounds (juce::Rectangle<int> (std::min (full_width, area.getWidth()), std::min (full_height, area.getHeight()))
                   .withCentre (area.getCentre()));
}

void WaitForDevicePopup::show()
{
    fitScreen();
    setVisible (true);
    addToDesktop (0);
    setAlwaysOnTop (true);
    toFront (true);
    grabKeyboardFocus();
    startTimer (1000);
}

void WaitForDevicePopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff363636));
}

void WaitForDevicePopup::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // Three margins: above the message, between the selector and the button, below the button.
    const int spare = H - (full_height - 3 * largest_margin);
    // At the full height of 625 this gives 50. At 550, spare is 75 and each margin 25, so the
    // selector keeps its 325. From 505 down the margin stays at 10 and the selector shrinks
    // instead, to no less than zero.
    const int margin = std::clamp (spare / 3, smallest_margin, largest_margin);
    // The message takes two lines at this width: one line would end it in an ellipsis.
    messageLabel->setBounds (50, margin, W - 100, message_height);
    deviceSelector->setBounds (
        50, margin + message_height, W - 100, std::max (0, H - 3 * margin - message_height - button_height));
    switchButton->setBounds (W - 300, H - margin - button_height, 250, button_height);
}

void WaitForDevicePopup::mouseDown (const juce::MouseEvent& e)
{
    dragger.startDraggingComponent (this, e);
}

void WaitForDevicePopup::mouseDrag (const juce::MouseEvent& e)
{
    dragger.dragComponent (this, e, nullptr);
}

void WaitForDevicePopup::buttonClicked (juce::Button* button)
{
    if (button == switchButton.get())
        finish();
}

void WaitForDevicePopup::timerCallback()
{
    // finish() may end in the deletion of this popup, so nothing may touch a member after it.
    if (tryOpeningDevice())
        finish();
}

void WaitForDevicePopup::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    // Both names are needed: a setup with an output but no input leaves the button disabled.
    switchButton->setEnabled (setup.outputDeviceName.isNotEmpty() && setup.inputDeviceName.isNotEmpty());
}

void WaitForDevicePopup::finish()
{
    if (done)
        return;
    // Set before onDone runs, so that a second call made during the callback returns at once.
    done = true;
    stopTimer();
    setVisible (false);
    // Must stay the last statement, since the owner may delete the popup inside the callback.
    if (onDone)
        onDone();
}
