#include "OrvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "Level_analyzer_meters.h"
#include "Vbap_group_mixer.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Number_text.h"
#include "zk_utils/Settings_keys.h"

namespace model = zk::orvane::model;

namespace
{
// How often the plug-in link runs while plug-ins are connected, and while none is: then
// only the announcer waits for it, a connecting plug-in wakes it at once.
constexpr int link_poll_ms = 10;
constexpr int idle_link_poll_ms = 100;

void save_user_settings()
{
    auto* store = zk::AppProperties::getInstanceWithoutCreating();
    if (store == nullptr)
        return;
    auto* settings = store->getUserSettings();
    const juce::ScopedLock lock (settings->getLock());
    settings->saveIfNeeded();
}

Processor_environment with_defaults (Processor_environment environment)
{
    if (environment.mixers == nullptr)
        environment.mixers = std::make_shared<Vbap_group_mixer_factory>();
    if (environment.input_meters == nullptr)
        environment.input_meters = std::make_unique<Level_analyzer_meters>();
    if (environment.output_meters == nullptr)
        environment.output_meters = std::make_unique<Level_analyzer_meters>();
    if (environment.alerts == nullptr)
        environment.alerts = std::make_shared<zk::Log_alert_notifier>();
    if (environment.relauncher == nullptr)
        environment.relauncher = std::make_shared<Exec_relauncher>();
    return environment;
}
} // namespace

OrvaneAudioProcessor::OrvaneAudioProcessor (Processor_environment environment_)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false)),
      osc_server (*this, *this, osc_logger, "127.0.0.1", environment_.osc), exporter (*this), player (*this),
      environment (with_defaults (std::move (environment_))), speaker_setup (model::get_default_speaker_setup()),
      master_saves ([] { save_user_settings(); }), sources (num_sources), render_sources (num_sources)
{
    // Name storage is fixed once: no writer ever reallocates it under a reader.
    for (auto& source : sources)
        source.name.assign (name_bytes, '\0');
    // The block copy takes the names only for the recorder's automation steps, into this room.
    for (auto& source : render_sources)
        source.name.reserve (name_bytes);

    input_analyzer = std::move (environment.input_meters);
    output_analyzer = std::move (environment.output_meters);
    mastering_eq.bind (mastering_state);

    // A settings file that cannot be read or saved is the user's business: the store says
    // so once, through the alerts.
    zk::AppProperties::getInstance()->set_problem_listener (
        [alerts = environment.alerts] (const juce::String& message)
        { alerts->show_warning (juce::translate ("Error"), message); });
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    master_gain = zk::stored_number (*settings, zk::settings_keys::master_gain, 1.0);
    master_mute = settings->getBoolValue (zk::settings_keys::master_mute, false);
    publish_master_controls();
    master_gain.addListener (this);
    master_mute.addListener (this);
    // A settings preset about to be copied over the settings file must find it untouched.
    player.settingsFrozen = [this] { return restart_pending.load(); };

    startTimer (link_poll_ms);
}

OrvaneAudioProcessor::~OrvaneAudioProcessor()
{
    kill_networking();
    stopTimer();
    if (auto* store = zk::AppProperties::getInstanceWithoutCreating())
        store->set_problem_listener (nullptr);
    master_gain.removeListener (this);
    master_mute.removeListener (this);
    // The output EQs read the main EQ's values: they go before it does.
    const juce::ScopedLock lock (render_lock);
    const std::lock_guard<std::mutex> swap (config_swap);
    config.reset();
}

void OrvaneAudioProcessor::start_networking()
{
    jassert (server == nullptr);
    auto self = shared_from_this();
    auto alerts = environment.alerts;
    server = nullptr;
    link_wanted = true;
    try
    {
        server = std::make_unique<networking::PluginLinkServer> (
            self,
            environment.link,
            [alerts] (const std::string& message)
            { alerts->show_warning (juce::translate ("Error"), juce::String (message)); });
        link_failure_shown = false;
    }
    catch (const std::exception& e)
    {
        std::clog << "Plug-in link: cannot start: " << e.what() << std::endl;
        if (!link_failure_shown)
            alert (juce::translate ("Plug-ins cannot connect: the plug-in link could not start (") + e.what() +
                   "). It tries again at the next audio device start.");
        link_failure_shown = true;
    }
}

void OrvaneAudioProcessor::kill_networking()
{
    unwatch_listener();
    osc_server.shutdown_socket();
    if (server != nullptr)
        server->shutdown_link();
}

void OrvaneAudioProcessor::end_networking()
{
    kill_networking();
    link_wanted = false;
    server = nullptr;
}

void OrvaneAudioProcessor::timerCallback()
{
    poll_link();
}

void OrvaneAudioProcessor::poll_link()
{
    if (server == nullptr)
        return;
    server->poll();
    watch_listener();
    const int interval = server->has_sessions() ? link_poll_ms : idle_link_poll_ms;
    if (getTimerInterval() != interval)
        startTimer (interval);
}

// One wake-up per arming: the listener may be closed or replaced behind the watch (a
// restart, the shell dropping the link), and a closed descriptor would otherwise wake the
// message loop at every turn. The next poll arms it again.
void OrvaneAudioProcessor::watch_listener()
{
    if (watched_listener >= 0 || server == nullptr)
        return;
    watched_listener = server->listener_descriptor();
    if (watched_listener < 0)
        return;
    juce::LinuxEventLoop::registerFdCallback (watched_listener,
                                              [this] (int)
                                              {
                                                  unwatch_listener();
                                                  poll_link();
                                              });
}

void OrvaneAudioProcessor::unwatch_listener()
{
    if (watched_listener < 0)
        return;
    juce::LinuxEventLoop::unregisterFdCallback (watched_listener);
    watched_listener = -1;
}

void OrvaneAudioProcessor::alert (const juce::String& message)
{
    environment.alerts->show_warning (juce::translate ("Error"), message);
}

Render_configuration_inputs
OrvaneAudioProcessor::render_inputs (const Speaker_setup& setup, int max_block_size, double sample_rate)
{
    Render_configuration_inputs inputs;
    inputs.setup = &setup;
    inputs.num_inputs = getTotalNumInputChannels();
    inputs.num_outputs = getTotalNumOutputChannels();
    inputs.max_block_size = max_block_size;
    inputs.sample_rate = sample_rate;
    inputs.mixers = environment.mixers.get();
    inputs.main_eq = &mastering_eq.processor;
    return inputs;
}

void OrvaneAudioProcessor::prepareToPlay (double sample_rate, int block_size)
{
    const int num_inputs = getTotalNumInputChannels();
    const int num_outputs = getTotalNumOutputChannels();
    std::unique_ptr<Render_configuration> retired;
    {
        const juce::ScopedLock lock (render_lock);
        const juce::ScopedLock callback (getCallbackLock());
        try
        {
            input_analyzer->set_sample_rate (static_cast<float> (sample_rate));
            output_analyzer->set_sample_rate (static_cast<float> (sample_rate));
            exporter.prepareToPlay (sample_rate, block_size);
            player.prepareToPlay (sample_rate, block_size);

            // The user's setup stays the stored one; the default only renders until a device fits.
            const Speaker_setup* to_render = &speaker_setup;
            Speaker_setup fallback;
            const auto required = model::get_required_channel_count (speaker_setup);
            if (static_cast<std::size_t> (std::max (num_outputs, 0)) < required)
            {
                std::clog << "Num output channels: " << num_outputs << ", required=" << required << std::endl;
                std::clog << "  => using default speaker setup." << std::endl;
                fallback = model::get_default_speaker_setup();
                to_render = &fallback;
            }
            if (static_cast<std::size_t> (std::max (num_outputs, 0)) < model::get_required_channel_count (*to_render))
            {
                // Blocks of this device do not match any configuration: they stay silent.
                const std::lock_guard<std::mutex> swap (config_swap);
                retired = std::move (config);
                alert (juce::translate ("Not enough output channels"));
            }
            else
            {
                auto next = build_render_configuration (render_inputs (*to_render, block_size, sample_rate));
                input_copy.setSize (std::max (num_inputs, 0), std::max (block_size, 0), false, true, false);
                mastering_eq.bind (mastering_state);
                const std::lock_guard<std::mutex> swap (config_swap);
                retired = std::move (config);
                config = std::move (next);
            }
        }
        catch (const std::exception& e)
        {
            // A configuration that cannot be built renders silence rather than stopping the device.
            std::clog << "Audio device start: " << e.what() << std::endl;
            const std::lock_guard<std::mutex> swap (config_swap);
            retired = std::move (config);
            alert (juce::translate ("failed to start rendering: ") + e.what());
        }
    }
    retired.reset();

    // Plug-ins reconnect at every device start. A listener that cannot be opened is
    // reported by the link; rendering goes on without it.
    if (server == nullptr && link_wanted)
        start_networking();
    if (server != nullptr)
    {
        try
        {
            server->restart_listener();
        }
        catch (const std::exception& e)
        {
            std::clog << "Plug-in link: " << e.what() << std::endl;
        }
    }
}

OrvaneAudioProcessor::Speaker_setup OrvaneAudioProcessor::get_speaker_setup (bool for_display) const
{
    if (!for_display || !model::renders_binaurally (speaker_setup))
        return speaker_setup;

    Speaker_setup shown;
    shown.render_method = model::Render_method::HRTF_INTERNAL_BCAP;
    // The mixers guard what they show themselves: the audio thread's lock is not needed.
    const std::lock_guard<std::mutex> swap (config_swap);
    if (config != nullptr && config->speaker_mixer != nullptr)
    {
        shown.groups.at (0).speakers = config->speaker_mixer->displayed_speakers();
        shown.groups.at (1).speakers = config->sub_mixer->displayed_speakers();
    }
    else
    {
        shown.groups.at (0).speakers = speaker_setup.groups.at (0).speakers;
        shown.groups.at (1).speakers = speaker_setup.groups.at (1).speakers;
    }
    return shown;
}

void OrvaneAudioProcessor::set_global_transform (const Matrix44f& transform)
{
    const auto* entries = transform.data();
    if (!std::all_of (entries, entries + 16, [] (float v) { return std::isfinite (v); }))
    {
        std::clog << "Ignoring a scene transform with a non-finite entry; the previous one stays." << std::endl;
        return;
    }
    global_transform.store (transform);
}

std::vector<unsigned> OrvaneAudioProcessor::get_output_channel_map() const
{
    const juce::ScopedLock lock (render_lock);
    return config != nullptr ? config->output_channel_map : std::vector<unsigned>();
}

OrvaneAudioProcessor::Speaker_setup OrvaneAudioProcessor::get_rendered_setup() const
{
    const juce::ScopedLock lock (render_lock);
    return config != nullptr ? config->setup : speaker_setup;
}
