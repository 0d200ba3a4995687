#pragma once

#include <atomic>

#include <juce_audio_devices/juce_audio_devices.h>

#include "zk_utils/Alert_notifier.h"

namespace zk::orvane::model
{
class Speaker_setup;
}

// What the pages of the main window need of the application; tests pass a recorder.
class Application_services
{
public:
    virtual ~Application_services() = default;

    // Writes the settings the application keeps (window, device, processor state).
    virtual void saveApplicationState() = 0;

    // Where the pages report failures the user must see.
    virtual zk::Alert_notifier& alerts() = 0;

    // The audio device the pages choose and show; null where no audio engine runs (page
    // tests that need no device).
    virtual juce::AudioDeviceManager* getAudioDeviceManager() { return nullptr; }

    // Brings the device and the renderer to a speaker setup (the SPEAKERS page's APPLY).
    virtual void setSpeakerSetup (const zk::orvane::model::Speaker_setup&) {}

    // Above 0 while a page writes a file that quitting would leave broken; the application
    // refuses to quit meanwhile. Pages without an application (tests) count on their own.
    virtual std::atomic<int>& quitBlockers()
    {
        static std::atomic<int> unwatched{0};
        return unwatched;
    }
};
