// Program shell. Start-up: what the application is built with (ports, alerts, devices, quit).

#include "Shell_environment.h"

#include "UI/Window_alert_notifier.h"
#include "sentry_juce/Diagnostics_configuration.h"

#include <juce_gui_basics/juce_gui_basics.h>

Shell_environment Shell_environment::program()
{
    Shell_environment environment;
    environment.alerts = std::make_shared<Window_alert_notifier>();
    environment.url_opener = std::make_shared<Xdg_url_opener>();
    // Deployment values: empty in a build that was not given them, and then the commands are off.
    environment.user_manual_address = ORVN_USER_MANUAL_URL;
    environment.faq_address = ORVN_FAQ_URL;
    environment.contact_address = ORVN_CONTACT_URL;
    environment.diagnostics = true;
    environment.crash_report_dsn = diagnostics::configuration::crash_report_dsn;
    environment.handle_stop_signals = true;
    environment.quit = [] { juce::JUCEApplicationBase::quit(); };
    environment.show_information =
        [] (const juce::String& title, const juce::String& message, const juce::String& button)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                                title,
                                                message,
                                                button,
                                                juce::TopLevelWindow::getActiveTopLevelWindow());
    };
    return environment;
}
