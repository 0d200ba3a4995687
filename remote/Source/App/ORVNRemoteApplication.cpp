#include "App/ORVNRemoteApplication.h"

#include <iostream>

#include "Main/MainComponent.h"
#include "orvn_ui/Display_check.h"
#include "orvn_ui/Display_rate.h"
#include "sentry_juce/Diagnostics_configuration.h"
#include "sentry_juce/Sentry.h"

namespace orvn::remote
{
ORVNRemoteApplication::MainWindow::MainWindow (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colour (0xff252525), juce::DocumentWindow::allButtons, false)
{
}

void ORVNRemoteApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

ORVNRemoteApplication::ORVNRemoteApplication()
    : ORVNRemoteApplication (diagnostics::configuration::remote_crash_report_dsn)
{
}

ORVNRemoteApplication::ORVNRemoteApplication (std::string crashReportDsn_)
    : crashReportDsn (std::move (crashReportDsn_))
{
}

ORVNRemoteApplication::~ORVNRemoteApplication()
{
    mainWindow.reset();
    stopAssertionFilter();
}

// Start-up, in order. The command line is ignored: the remote takes no options.
void ORVNRemoteApplication::initialise (const juce::String&)
{
    startCrashReporting();
    // Without a display the first window would bring the program down.
    if (const auto problem = display_problem ("ORVNRemote", "scripts/run.sh --remote"); problem.isNotEmpty())
    {
        std::cerr << problem << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    commandManager.registerAllCommandsForTarget (this);
    rate_unrated_displays();
    openMainWindow();
    // Earlier runs' crash records: asked about only now, with the window up.
    crashFeedback = Crash_feedback_page::start (*properties.getUserSettings());
}

void ORVNRemoteApplication::shutdown()
{
    // Ends a send in progress (within its bound) before the settings it reads go.
    crashFeedback.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // The main component stores the page showing; every page leaves the client.
    mainWindow.reset();
}

void ORVNRemoteApplication::startCrashReporting()
{
    Sentry::program_name = "ORVNRemote";
    Sentry::getInstance()->initialize (crashReportDsn.c_str(), "korvalis", "orvnremote", nullptr);
    assertionFilter = std::make_unique<Assertion_filter_logger> (juce::Logger::getCurrentLogger());
    juce::Logger::setCurrentLogger (assertionFilter.get());
}

void ORVNRemoteApplication::stopAssertionFilter()
{
    if (assertionFilter != nullptr && juce::Logger::getCurrentLogger() == assertionFilter.get())
        juce::Logger::setCurrentLogger (assertionFilter->getNext());
    assertionFilter.reset();
}

void ORVNRemoteApplication::openMainWindow()
{
    auto window = std::make_unique<MainWindow> (juce::translate ("ORVN Remote"));
    window->setUsingNativeTitleBar (true);
    // Building the pages connects the client to the stored host and stores it.
    window->setContentOwned (new MainComponent (client, *properties.getUserSettings()), true);
    window->setTitleBarHeight (50);
    window->setUsingNativeTitleBar (false);
    window->setResizable (true, true);
    window->setResizeLimits (minimumWidth, minimumHeight, 10000, 10000);
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setLookAndFeel (&lookAndFeel);
    // Keys no page takes (Ctrl+Q) reach the window.
    window->addKeyListener (commandManager.getKeyMappings());
    // Onto the screen once, when it is complete: a window shown while it is built is replaced
    // by a new one at each change of its title bar.
    window->addToDesktop();
    window->setVisible (true);
    mainWindow = std::move (window);
}
} // namespace orvn::remote
