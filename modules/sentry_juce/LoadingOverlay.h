#pragma once

#include "UserFeedbackDialog.h"

namespace juce
{
// Covers the feedback form while a request runs: translucent white, a turning ring and
// "Contacting Server ...", and it takes every click.
class UserFeedbackDialog::LoadingOverlay : public Component
{
public:
    // A ring whose start turns at 2 rad/s while its length swings.
    class Throbber : public Component, private Timer
    {
    public:
        Throbber();
        void paint (Graphics& g) override;

    private:
        void timerCallback() override { repaint(); }
    };

    LoadingOverlay();
    void paint (Graphics& g) override;
    void resized() override;

private:
    Throbber throbber;
    Label label;
};
} // namespace juce
