/*
 * Draws the waiting screen over the feedback form: a timer repaints the ring about every 30 ms,
 * and each paint works out its shape from the clock alone, so late or lost ticks do not slow the
 * motion.
 */
#include "LoadingOverlay.h"

namespace juce
{
UserFeedbackDialog::LoadingOverlay::Throbber::Throbber()
{
    startTimer (30);
}

void UserFeedbackDialog::LoadingOverlay::Throbber::paint (Graphics& g)
{
    const auto t = Time::getMillisecondCounterHiRes() / 1000.0;
    const auto start = static_cast<float> (std::fmod (2.0 * t, MathConstants<double>::twoPi));
    // The sine takes the length from minus to plus a full circle and back in about 4.7 s (2 pi /
    // 1.34).
    const auto length = static_cast<float> (std::sin (1.34 * t) * MathConstants<double>::twoPi);
    Path ring;
    ring.addPieSegment (getLocalBounds().toFloat(), start, start + length, 0.8f);
    g.setColour (Colour (0xff242424));
    g.fillPath (ring);
}

UserFeedbackDialog::LoadingOverlay::LoadingOverlay()
{
    setAlwaysOnTop (true);
    setMouseCursor (MouseCursor::WaitCursor);
    // Clicks stop at the overlay itself; the ring and label get none.
    setInterceptsMouseClicks (true, false);
    label.setText (translate ("Contacting Server ..."), dontSendNotification);
    label.setJustificationType (Justification::centred);
    label.setColour (Label::textColourId, Colour (0xff242424));
    addAndMakeVisible (throbber);
    addAndMakeVisible (label);
}

void UserFeedbackDialog::LoadingOverlay::paint (Graphics& g)
{
    g.fillAll (Colours::white.withAlpha ((uint8)0x80));
}

void UserFeedbackDialog::LoadingOverlay::resized()
{
    throbber.setBounds (getLocalBounds().withSizeKeepingCentre (100, 100));
    label.setBounds (throbber.getX(), throbber.getBottom() + 20, throbber.getWidth(), 20);
}
} // namespace juce
