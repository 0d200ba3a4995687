#pragma once

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "App/Assertion_filter_logger.h"
#include "Settings/Remote_settings.h"
#include "orvn_osc_client/ORVNOSCClient.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "sentry_juce/Crash_feedback_page.h"

namespace orvn::remote
{
// The ORVNRemote program: one OSC client that every page talks through, the settings
// store, the look-and-feel and the main window. It takes no command-line options, and any
// quit request (its close button, Ctrl+Q, a signal) ends it at once.
class ORVNRemoteApplication : public juce::JUCEApplication
{
public:
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& title);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    static constexpr juce::uint32 accent = 0xff00b8b1;
    static constexpr int minimumWidth = 1480;
    static constexpr int minimumHeight = 860;

    // Crash reports go to the address the build was configured with; the tests of crash
    // feedback give one of their own.
    ORVNRemoteApplication();
    explicit ORVNRemoteApplication (std::string crashReportDsn);
    ~ORVNRemoteApplication() override;

    const juce::String getApplicationName() override { return "ORVNRemote"; }
    const juce::String getApplicationVersion() override { return "2.1.2373"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    // In construction order; destroyed in reverse.
    orvn::ORVNOSCClient client;
    Remote_settings properties;
    OrvnAirLookAndFeel lookAndFeel{juce::Colour (accent)};
    // The application's own commands (quit) with their keys, heard by the main window.
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<MainWindow> mainWindow;

private:
    void startCrashReporting();
    void openMainWindow();
    void stopAssertionFilter();

    const std::string crashReportDsn;
    std::unique_ptr<Assertion_filter_logger> assertionFilter;
    std::shared_ptr<Crash_feedback_page> crashFeedback;

    JUCE_DECLARE_NON_COPYABLE (ORVNRemoteApplication)
};
} // namespace orvn::remote
