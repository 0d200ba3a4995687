// Program shell. Start-up: what the application is built with (ports, alerts, devices, quit).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <juce_audio_devices/juce_audio_devices.h>

#include "Network/OSC/Server/ORVNOSCServer.h"
#include "Network/PluginLinkServer.h"
#include "zk_utils/Alert_notifier.h"
#include "zk_utils/Url_opener.h"

// What the application is built with. The defaults are the program's own; tests replace
// the ports, the browser, the alerts and the audio devices.
struct Shell_environment
{
    networking::LinkSettings link;
    Osc_server_settings osc;
    std::shared_ptr<zk::Alert_notifier> alerts;
    std::shared_ptr<Url_opener> url_opener;
    juce::String user_manual_address;
    juce::String faq_address;
    juce::String contact_address;
    // Called on the new device manager before any device is opened.
    std::function<void (juce::AudioDeviceManager&)> add_device_types;
    // The run's log file, crash records and usage telemetry: the program's, never a test's.
    bool diagnostics = false;
    // Where crash reports and feedback go: the build's address, empty unless configured.
    std::string crash_report_dsn;
    // SIGINT, SIGTERM and SIGHUP quit the program as its quit command does; a test keeps its own.
    bool handle_stop_signals = false;
    // Ends the message loop; tests record it instead.
    std::function<void()> quit;
    // An information box with one button.
    std::function<void (const juce::String& title, const juce::String& message, const juce::String& button)>
        show_information;

    static Shell_environment program();
};
