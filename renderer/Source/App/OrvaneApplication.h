// Program shell. Start-up, shutdown, the quit rule, commands and menus, and the device's changes.
#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Processor_player.h"
#include "Shell_environment.h"
#include "UI/Main_window_host.h"

class OrvaneAudioProcessor;
class OrvnAirLookAndFeel;
class Setup_applier;
class Device_opener;
class Device_outputs;
class Link_stable_channels;
class MainWindow;
class OSCLogWindow;
class Stop_signals;
class WaitForDevicePopup;
class Crash_feedback_dialog;
class Xlib_queue_wakeup;

namespace zk::orvane::model
{
class Speaker_setup;
}

// The ORVN program: start-up, shutdown, the quit rule, application commands and menus,
// and the audio device's changes.
class OrvaneApplication : public juce::JUCEApplication,
                          public juce::ChangeListener,
                          public juce::MenuBarModel,
                          public Main_window_host
{
public:
    // The audio engine: the processor, the player hosting it, and the device manager.
    // Destroyed device manager first, so no callback reaches a processor being torn down.
    struct ProcessingState
    {
        std::shared_ptr<OrvaneAudioProcessor> processor;
        std::unique_ptr<Processor_player> player;
        // What the device calls: the player, with channels that keep their numbers when JACK links change.
        std::unique_ptr<Link_stable_channels> channels;
        std::unique_ptr<juce::AudioDeviceManager> deviceManager;
        std::unique_ptr<Setup_applier> applier;
        // Which outputs the device is wanted with: asked by the opener, the applier, the channels and the store.
        std::unique_ptr<Device_outputs> outputs;

        ~ProcessingState();
    };

    enum CommandIDs
    {
        oscLog = 1,
        onlineUserManual = 2,
        onlineFAQ = 3,
        reportProblem = 4,
        contactSupport = 7
    };

    // Above 0 while track metadata is written: quitting then would corrupt the file.
    static std::atomic<int> preventAppExit;

    explicit OrvaneApplication (Shell_environment environment = Shell_environment::program());
    ~OrvaneApplication() override;

    // --- juce::JUCEApplication
    const juce::String getApplicationName() override { return "ORVN"; }
    const juce::String getApplicationVersion() override { return "2.1.2373"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String&) override {}

    // --- commands
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform (const InvocationInfo& info) override;

    // --- menus (a pop-up of the title bar; Linux has no global menu bar)
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int, int) override {}

    // --- device changes
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::AudioDeviceManager& getDeviceManager();
    juce::AudioDeviceManager* getAudioDeviceManager() override
    {
        return processingState != nullptr ? processingState->deviceManager.get() : nullptr;
    }
    void setSpeakerSetup (const zk::orvane::model::Speaker_setup& setup) override;
    void saveApplicationState() override;
    // The device the user chose into the settings; the caller saves them.
    void storeDeviceChoice();
    zk::Alert_notifier& alerts() override { return *environment.alerts; }
    std::atomic<int>& quitBlockers() override { return preventAppExit; }
    juce::ApplicationCommandManager& getCommandManager() { return commandManager; }

    // --- what the main window asks
    juce::MenuBarModel& menus() override { return *this; }
    bool has_audio_device() const override { return device_running; }
    int dropouts_since_device_change (int xruns) override;

    // One look for a missing or stopped device; the retry timer calls it once a second.
    void retry_audio_device();
    ProcessingState* getProcessingState() { return processingState.get(); }
    MainWindow* getMainWindow() { return mainWindow.get(); }
    OSCLogWindow* getOSCLogWindow() { return oscLogWindow.get(); }
    WaitForDevicePopup* getDevicePopup() { return device_popup.get(); }
    Crash_feedback_dialog* getCrashFeedback() { return crash_feedback.get(); }

private:
    // The stored speaker setup, or the default one where none can be read.
    void apply_stored_speaker_setup();
    void open_audio_device (std::unique_ptr<juce::XmlElement> saved_state);
    void show_device_popup();
    void start_networking();
    void toggle_osc_log();
    juce::String web_address (juce::CommandID id) const;

    Shell_environment environment;
    std::unique_ptr<Stop_signals> stop_signals;

    std::unique_ptr<OrvnAirLookAndFeel> lookAndFeel;
    // Events that wait in Xlib's queue reach every window of the program: a resize from outside,
    // and what a closed window (the device popup) uncovered.
    std::unique_ptr<Xlib_queue_wakeup> xlib_queue_wakeup;
    std::unique_ptr<ProcessingState> processingState;
    std::unique_ptr<MainWindow> mainWindow;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<OSCLogWindow> oscLogWindow;

    // Without a device the program still serves plug-ins and OSC; this keeps looking
    // for the device once a second.
    std::unique_ptr<Device_opener> device_opener;
    std::unique_ptr<juce::Timer> device_retry;
    bool device_running = false;
    // When the device last changed, and its dropout count then: the status line counts from it.
    double lastDeviceChangeTime = 0.0;
    int xrunOffset = 0;
    bool device_was_saved = false;
    // While it shows, its retries are the only ones.
    std::unique_ptr<WaitForDevicePopup> device_popup;
    // The feedback dialog about an earlier run's crash, once the records have been read.
    std::shared_ptr<Crash_feedback_dialog> crash_feedback;
};
