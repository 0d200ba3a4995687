#include "Window_alert_notifier.h"

#include <iostream>

#include <juce_gui_basics/juce_gui_basics.h>

void Window_alert_notifier::show_warning (const juce::String& title, const juce::String& message)
{
    std::clog << title << ": " << message << std::endl;
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
