#include "Window_alert_notifier.h"

#include <iostream>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
bool is_showing (const juce::String& title, const juce::String& message)
{
    // A box describes itself as its title and message.
    const auto description = title + ". " + message;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (box->isShowing() && box->getName() == title && box->getDescription() == description)
                return true;
    return false;
}
} // namespace

void Window_alert_notifier::show_warning (const juce::String& title, const juce::String& message)
{
    std::clog << title << ": " << message << std::endl;
    // Shown from the message loop: a warning raised while the program starts (a port another
    // renderer holds) then comes after the main window and lies over it. The same warning
    // again while its box is still open is only logged.
    juce::MessageManager::callAsync (
        [title, message]
        {
            if (!is_showing (title, message))
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
        });
}
