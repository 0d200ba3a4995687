// Reads arbitrary bytes as the settings file the program starts from, and takes them
// through what the start-up reads from it: the store, the command line's stored values,
// the master level, the window bounds, the title's preset name, the stored speaker setup
// and the stored device state handed to the device opening, and the SCENE page's global
// transform, proxy count and preset name. None may crash, hang, give a window smaller than
// its limits or off every display, or a transform that is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "App/CommandLine.h"
#include "App/Device_opener.h"
#include "App/Device_outputs.h"
#include "App/Stored_state.h"
#include "UI/Scene/Global_transform_setting.h"
#include "UI/Status_line.h"
#include "UI/Window_bounds.h"
#include "geometry/Dummy_audio_device_type.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Number_text.h"

namespace
{
struct Folders
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("startup_settings_fuzzer_" + juce::String (static_cast<int> (getpid())));
    juce::File settings = root.getChildFile ("user/ORVN/ORVN.settings");

    Folders()
    {
        juce::MessageManager::getInstance();
        root.deleteRecursively();
        settings.getParentDirectory().createDirectory();
        root.getChildFile ("system").createDirectory();
        zk::AppProperties::user_root = root.getChildFile ("user");
        zk::AppProperties::system_root = root.getChildFile ("system");
    }
};

const std::vector<window_bounds::Display_area> displays = {
    {{0, 0, 1920, 1080}, {0, 30, 1920, 1050}},
    {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}},
};

void read_as_the_start_up_does()
{
    auto& settings = *zk::AppProperties::getInstance()->getUserSettings();
    volatile double gain = zk::stored_number (settings, "masterGain", 1.0);
    volatile bool mute = settings.getBoolValue ("masterMute", false);
    (void)gain;
    (void)mute;

    if (const auto bounds = window_bounds::parse (settings.getValue ("main_window_bounds")))
    {
        if (bounds->getWidth() < window_bounds::min_width || bounds->getHeight() < window_bounds::min_height)
            __builtin_trap();
        const auto placed = window_bounds::fit_to_displays (*bounds, displays);
        bool on_a_display = false;
        for (const auto& display : displays)
            on_a_display = on_a_display || display.user.contains (placed);
        if (!on_a_display)
            __builtin_trap();
    }

    Status_values status;
    status.preset = settings.getValue ("presetName", "* CURRENT *");
    if (!make_status_line (status).startsWith ("ORVN | PRESET: "))
        __builtin_trap();

    if (const auto transform =
            parse_global_transform (settings.getValue ("globalTransform", "1;1;1;0;0;0;0;0;0"), Transform{}))
        for (const float value : {transform->sx,
                                  transform->sy,
                                  transform->sz,
                                  transform->rx,
                                  transform->ry,
                                  transform->rz,
                                  transform->tx,
                                  transform->ty,
                                  transform->tz})
            if (!std::isfinite (value))
                __builtin_trap();
    volatile int proxies = settings.getIntValue ("osc_count", 0);
    (void)proxies;
    volatile bool named = settings.getValue ("scenePresetName").isNotEmpty();
    (void)named;

    // A setup, or a reason for the default one whenever something was stored.
    const auto text = settings.getValue ("processor_state");
    const auto stored = read_stored_speaker_setup (text);
    if (stored.setup.has_value() ? stored.problem.isNotEmpty() : text.isNotEmpty() && stored.problem.isEmpty())
        __builtin_trap();

    juce::AudioDeviceManager devices;
    // A machine with no audio device, so the stored state is read but nothing opens.
    devices.addAudioDeviceType (std::make_unique<No_audio_device_type>());
    auto saved = read_stored_device_state (settings.getValue ("saved_device_state"));
    const Device_outputs outputs (saved.get(), {});
    Device_opener opener (devices, std::move (saved), outputs);
    if (opener.try_opening())
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static const Folders folders;
    folders.settings.replaceWithData (data, size);

    // The store's and the command line's messages are not what is looked at here.
    std::ostringstream discarded;
    auto* const out = std::cout.rdbuf (discarded.rdbuf());
    auto* const log = std::clog.rdbuf (discarded.rdbuf());

    // Stored values are listed and one is set from the command line, then the program reads on.
    const juce::StringArray arguments{"--master-gain=0.5", "--list-app-properties"};
    perforrmCommandLine (make_argument_list (arguments));
    read_as_the_start_up_does();

    zk::AppProperties::deleteInstance();
    std::cout.rdbuf (out);
    std::clog.rdbuf (log);
    // Files moved aside as unreadable would pile up.
    for (const auto& file : folders.settings.getParentDirectory().findChildFiles (juce::File::findFiles, false))
        file.deleteFile();
    return 0;
}
