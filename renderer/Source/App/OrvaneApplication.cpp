// Program shell. Start-up, shutdown, the quit rule, commands and menus, and the device's changes.

#include "OrvaneApplication.h"

#include <iostream>

#include "CommandLine.h"
#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "DSP/Processor/Render_configuration.h"
#include "Device_opener.h"
#include "Device_outputs.h"
#include "Display_check.h"
#include "Link_stable_channels.h"
#include "Setup_applier.h"
#include "Stop_signals.h"
#include "Stored_state.h"
#include "UI/Engine/WaitForDevicePopup.h"
#include "UI/MainWindow.h"
#include "UI/OSCLogWindow.h"
#include "UI/ScalingWrapper.h"
#include "UI/Xlib_queue_wakeup.h"
#include "orvn_geometry/Audio_device_setup.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_ui/Display_rate.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"
#include "sentry_juce/Crash_feedback_dialog.h"
#include "sentry_juce/Sentry.h"
#include "sentry_juce/Telemetry.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Background_work.h"
#include "zk_utils/Number_text.h"

std::atomic<int> OrvaneApplication::preventAppExit{0};

namespace
{
zk::Settings_file& settings()
{
    return *zk::AppProperties::getInstance()->getUserSettings();
}

// The types a manager would make for itself. Made by the manager, they would be scanned twice
// when it is first asked for them; given to it, once.
void add_default_device_types (juce::AudioDeviceManager& devices)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    devices.createAudioDeviceTypes (types);
    while (!types.isEmpty())
        devices.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (types.removeAndReturn (0)));
}

class Callback_timer : public juce::Timer
{
public:
    explicit Callback_timer (std::function<void()> fn) : callback (std::move (fn)) {}
    void timerCallback() override { callback(); }

private:
    std::function<void()> callback;
};
} // namespace

OrvaneApplication::ProcessingState::~ProcessingState()
{
    applier.reset();
    deviceManager.reset();
    channels.reset();
    player.reset();
    processor.reset();
}

OrvaneApplication::OrvaneApplication (Shell_environment environment_) : environment (std::move (environment_))
{
    if (environment.alerts == nullptr)
        environment.alerts = std::make_shared<zk::Log_alert_notifier>();
    if (!environment.add_device_types)
        environment.add_device_types = add_default_device_types;
}

OrvaneApplication::~OrvaneApplication()
{
    crash_feedback.reset();
    device_popup.reset();
    oscLogWindow.reset();
    mainWindow.reset();
    processingState.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}

void OrvaneApplication::initialise (const juce::String&)
{
    if (environment.diagnostics)
        Sentry::getInstance()->initialize (environment.crash_report_dsn.c_str(), "korvalis", "orvn", nullptr);

    const auto result = perforrmCommandLine (make_argument_list (getCommandLineParameterArray()));
    if (result != command_line_continue)
    {
        setApplicationReturnValue (result);
        environment.quit();
        return;
    }

    // Checked before anything opens a device or a port: without a display the first window
    // would bring the program down.
    if (const auto problem = find_display_problem(); problem.isNotEmpty())
    {
        std::cerr << problem << std::endl;
        setApplicationReturnValue (1);
        environment.quit();
        return;
    }
    if (environment.handle_stop_signals)
        stop_signals = std::make_unique<Stop_signals> ([this] { systemRequestedQuit(); });
    // JUCE reads the system's font list, opening every font file, the first time it makes any
    // typeface: read meanwhile the device opens. The window is the first to make one, and JUCE's
    // list is not made for two threads: nothing makes a typeface before the list is read.
    zk::Background_work fonts ([] { juce::Font::findAllTypefaceNames(); });
    // The stored setup's panning layouts too: restoring it, the renderer, the setup page and the
    // scene view take them from the kept ones.
    zk::Background_work layouts (
        [stored = read_stored_speaker_setup (settings().getValue ("processor_state"))]
        { prepare_speaker_layouts (stored.setup.value_or (zk::orvane::model::get_default_speaker_setup())); });

    xlib_queue_wakeup = std::make_unique<Xlib_queue_wakeup>();
    lookAndFeel = std::make_unique<OrvnAirLookAndFeel> (juce::Colour (0xff4c7aa8));
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    auto state = std::make_unique<ProcessingState>();
    Processor_environment processor_environment;
    processor_environment.alerts = environment.alerts;
    processor_environment.link = environment.link;
    processor_environment.osc = environment.osc;
    auto processor = std::make_shared<OrvaneAudioProcessor> (std::move (processor_environment));
    processor->master_gain = zk::stored_number (settings(), "masterGain", 1.0);
    processor->master_mute = settings().getBoolValue ("masterMute", false);

    state->processor = processor;
    state->player = std::make_unique<Processor_player>();
    state->deviceManager = std::make_unique<juce::AudioDeviceManager>();
    if (environment.add_device_types)
        environment.add_device_types (*state->deviceManager);
    // The stored choice and setup are read here once: the device's outputs are answered from them.
    auto saved_state = read_stored_device_state (settings().getValue ("saved_device_state"));
    const auto stored = read_stored_speaker_setup (settings().getValue ("processor_state"));
    state->outputs =
        std::make_unique<Device_outputs> (saved_state.get(),
                                          zk::orvane::model::output_channels_for_speaker_setup (
                                              stored.setup.value_or (zk::orvane::model::get_default_speaker_setup())));
    const auto device_opening = [this] { return device_opener != nullptr && device_opener->is_opening(); };
    state->applier =
        std::make_unique<Setup_applier> (*state->deviceManager, *processor, *state->outputs, device_opening);
    state->channels = std::make_unique<Link_stable_channels> (
        *state->player,
        [device_opening, outputs = state->outputs.get()] { return device_opening() || outputs->is_applying(); },
        [outputs = state->outputs.get()]
        {
            // A setup being applied asks for every input too.
            Link_stable_channels::Requested_channels asked;
            if (outputs->is_applying())
                asked.inputs.setRange (0, Device_opener::max_inputs, true);
            asked.outputs = outputs->wanted();
            return asked;
        });
    processingState = std::move (state);

    start_networking();
    open_audio_device (std::move (saved_state));

    processingState->player->setProcessor (processor.get());
    processingState->deviceManager->addAudioCallback (processingState->channels.get());
    processingState->deviceManager->addChangeListener (this);

    fonts.wait();
    rate_unrated_displays();
    auto window = std::make_unique<MainWindow> (
        getApplicationName(), *this, *processingState->processor, *processingState->deviceManager);
    layouts.wait();
    apply_stored_speaker_setup();
    window->show_speaker_setup();
    if (auto* content = window->getContent())
        content->grabKeyboardFocus();
    window->setWantsKeyboardFocus (false);
    window->setMouseClickGrabsKeyboardFocus (false);
    window->startTimer (1000);
    mainWindow = std::move (window);
    mainWindow->toFront (true);
    mainWindow->addKeyListener (commandManager.getKeyMappings());

    setApplicationCommandManagerToWatch (&commandManager);
    commandManager.registerAllCommandsForTarget (this);
    if (auto* content = mainWindow->getContent())
        if (auto* target = dynamic_cast<juce::ApplicationCommandTarget*> (&content->getMainComponent()))
            commandManager.registerAllCommandsForTarget (target);

    if (environment.diagnostics)
    {
        Telemetry::getInstance()->track ("AppStart");
        // Earlier runs' crashes are asked about beside the running window.
        crash_feedback = Crash_feedback_dialog::start (diagnostics::orvn_settings_store());
    }

    // A device that is missing now, or stops later, is looked for once a second.
    device_retry = std::make_unique<Callback_timer> (
        [this]
        {
            if (device_popup == nullptr)
                retry_audio_device();
        });
    device_retry->startTimer (1000);
    // A first run has no device to wait for: the title says NO AUDIO DEVICE meanwhile.
    if (!device_running && device_was_saved)
        show_device_popup();
}

void OrvaneApplication::show_device_popup()
{
    device_popup = std::make_unique<WaitForDevicePopup> (*processingState->deviceManager,
                                                         alerts(),
                                                         [this]() -> juce::String
                                                         {
                                                             retry_audio_device();
                                                             if (device_running)
                                                                 return {};
                                                             const auto error = device_opener->last_attempt_error();
                                                             return "Waiting for the last audio device: " +
                                                                    (error.isNotEmpty() ? error : "none running");
                                                         });
    device_popup->onDone = [this] { juce::MessageManager::callAsync ([this] { device_popup.reset(); }); };
    device_popup->show();
}

void OrvaneApplication::start_networking()
{
    // A link that cannot start is reported by the processor, which goes on without it.
    processingState->processor->start_networking();
}

void OrvaneApplication::open_audio_device (std::unique_ptr<juce::XmlElement> saved_state)
{
    auto& devices = *processingState->deviceManager;
    device_was_saved = saved_state != nullptr;
    device_opener = std::make_unique<Device_opener> (devices, std::move (saved_state), *processingState->outputs);
    device_running = device_opener->try_opening();
    if (!device_running)
    {
        // A headless render host must still serve plug-ins and OSC without a device.
        std::clog << "No audio device: running without one until it appears" << std::endl;
        if (auto& server = processingState->processor->server)
            server->restart_listener();
    }
}

void OrvaneApplication::retry_audio_device()
{
    if (processingState == nullptr || device_opener == nullptr)
        return;
    const bool running = Device_opener::has_running_device (*processingState->deviceManager);
    if (running)
    {
        device_running = true;
        return;
    }
    // The renderer meets only a device that is taken: one let go for lacking its outputs
    // would otherwise be prepared with none and warn about it.
    auto& devices = *processingState->deviceManager;
    devices.removeAudioCallback (processingState->channels.get());
    device_running = device_opener->try_opening();
    devices.addAudioCallback (processingState->channels.get());
    if (device_running)
        processingState->applier->device_appeared();
}

void OrvaneApplication::shutdown()
{
    stop_signals.reset();
    // A feedback send still running is dropped.
    crash_feedback.reset();
    device_retry.reset();
    device_popup.reset();
    if (processingState != nullptr && !processingState->processor->restart_pending)
        saveApplicationState();
    setApplicationCommandManagerToWatch (nullptr);
    oscLogWindow.reset();
    mainWindow.reset();
    if (processingState != nullptr)
    {
        processingState->deviceManager->removeChangeListener (this);
        processingState->processor->end_networking();
    }
    processingState.reset();
    device_opener.reset();
    xlib_queue_wakeup.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void OrvaneApplication::systemRequestedQuit()
{
    auto blocking = preventAppExit.load();
    if (blocking < 0)
    {
        jassertfalse;
        blocking = 0;
    }
    if (blocking == 0)
    {
        environment.quit();
        return;
    }
    environment.show_information (
        juce::translate ("DONT'T STOP ME NOW!"),
        juce::translate ("ORVN can't be stopped right now because it's having such a good time."),
        juce::translate ("honey, all right"));
}

juce::AudioDeviceManager& OrvaneApplication::getDeviceManager()
{
    jassert (processingState != nullptr);
    return *processingState->deviceManager;
}

void OrvaneApplication::setSpeakerSetup (const zk::orvane::model::Speaker_setup& setup)
{
    jassert (processingState != nullptr);
    if (processingState != nullptr)
        processingState->applier->setSpeakerSetup (setup);
}

void OrvaneApplication::saveApplicationState()
{
    if (processingState == nullptr)
        return;
    auto& store = settings();
    // While a setup waits for a device the stored one stays: the processor's may be the default.
    if (const auto state = processingState->applier->setup_to_store())
        store.setValue ("processor_state", juce::MemoryBlock (state->data(), state->size()).toBase64Encoding());
    storeDeviceChoice();
    if (mainWindow != nullptr)
        store.setValue ("main_window_bounds", mainWindow->getNormalBounds().toString());
    store.saveIfNeeded();
}

void OrvaneApplication::storeDeviceChoice()
{
    // Only a device the user chose is stored: a run without it must not forget it. Nor does a
    // device let go at its open (its outputs were missing) replace the choice.
    const auto xml = processingState->outputs->adopt_running_choice (*processingState->deviceManager,
                                                                     processingState->channels->started_outputs());
    if (xml == nullptr)
        return;
    settings().setValue ("saved_device_state",
                         xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

void OrvaneApplication::apply_stored_speaker_setup()
{
    const auto stored = read_stored_speaker_setup (settings().getValue ("processor_state"));
    if (stored.setup)
    {
        setSpeakerSetup (*stored.setup);
        return;
    }
    if (stored.problem.isEmpty())
        std::clog << "Loading default Speaker Setup" << std::endl;
    else
        std::clog << "Loading default Speaker Setup (" << stored.problem << ")" << std::endl;
    setSpeakerSetup (zk::orvane::model::get_default_speaker_setup());
}

int OrvaneApplication::dropouts_since_device_change (int xruns)
{
    // Dropouts caused by reconfiguring the device are not counted.
    if (juce::Time::getMillisecondCounterHiRes() - lastDeviceChangeTime < 3000.0)
        xrunOffset = xruns;
    return xruns - xrunOffset;
}

void OrvaneApplication::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (processingState != nullptr)
    {
        processingState->applier->device_changed();
        // Stored at once, as the window's other edits are: a crash does not forget the device.
        if (!processingState->processor->restart_pending)
        {
            storeDeviceChoice();
            settings().saveIfNeeded();
        }
    }
    lastDeviceChangeTime = juce::Time::getMillisecondCounterHiRes();
    xrunOffset = 0;
}

void OrvaneApplication::toggle_osc_log()
{
    if (oscLogWindow != nullptr)
    {
        oscLogWindow.reset();
        return;
    }
    if (processingState == nullptr)
        return;
    auto window = std::make_unique<OSCLogWindow> (
        [this]
        {
            oscLogWindow.reset();
            menuItemsChanged();
        },
        processingState->processor->osc_log());
    window->addKeyListener (commandManager.getKeyMappings());
    oscLogWindow = std::move (window);
}
