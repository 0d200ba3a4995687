#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "DSP/Exporter/AudioExporter.h"
#include "DSP/Exporter/Exporter_host.h"
#include "DSP/Player/Player_proxies.h"
#include "DSP/Player/PlaylistPlayer.h"
#include "Group_mixer.h"
#include "MasteringEQ.h"
#include "Meter_bank.h"
#include "Network/OSC/Server/ORVNOSCServer.h"
#include "Network/OSC/Sources/Proxy_source_host.h"
#include "Network/OrvaneRendererHandler.h"
#include "Network/PluginLinkServer.h"
#include "Playlist_scene_player.h"
#include "PresenceEQProcessor.h"
#include "Relauncher.h"
#include "Render_configuration.h"
#include "UI/Engine/Timecode_input.h"
#include "UI/Mastering/Mastering_eq_host.h"
#include "UI/Osc_log_source.h"
#include "UI/Osc_server_port.h"
#include "UI/Player/Player_tab_host.h"
#include "UI/Scene/Scene_tab_host.h"
#include "orvn_math/Matrix44f.h"
#include "orvn_math/Vec.h"
#include "orvn_osc/CachingOSCLogger.h"
#include "orvn_scene_view/Scene_editor_handler.h"
#include "zk_utils/Alert_notifier.h"
#include "zk_utils/Published.h"
#include "zk_utils/Settings_save_throttle.h"

// What the processor is built with: its collaborators and where it listens. The
// defaults are the program's own.
struct Processor_environment
{
    std::shared_ptr<Group_mixer_factory> mixers;
    std::unique_ptr<Meter_bank> input_meters;
    std::unique_ptr<Meter_bank> output_meters;
    std::shared_ptr<zk::Alert_notifier> alerts;
    std::shared_ptr<Relauncher> relauncher;
    networking::LinkSettings link;
    Osc_server_settings osc;
};

// The hub of the renderer: owns the 256 sources (slot i is input channel i), the speaker
// setup, what renders it, the meters, the mastering EQs, the master controls and the
// plug-in link. Configuration happens on the message thread and at device starts; the
// audio thread renders from a complete configuration or outputs silence, and never
// blocks, allocates or throws.
class OrvaneAudioProcessor : public juce::AudioProcessor,
                             public Scene_editor_handler,
                             public networking::OrvaneRendererHandler,
                             public Osc_server_host,
                             public Proxy_source_host,
                             public Scene_tab_host,
                             public Osc_server_port,
                             public Osc_log_source,
                             public Mastering_eq_host,
                             public Player_tab_host,
                             public Timecode_input,
                             public Player_proxies,
                             public Exporter_host,
                             public std::enable_shared_from_this<OrvaneAudioProcessor>,
                             private juce::Timer,
                             private juce::Value::Listener
{
public:
    using Source = zk::orvane::model::Source;
    using Position = zk::orvane::model::Position;
    using Speaker_setup = zk::orvane::model::Speaker_setup;
    using ScenePreset = zk::orvane::model::ScenePreset;

    static constexpr int num_sources = 256;
    static constexpr std::size_t name_bytes = 128;
    // +24 dB.
    static constexpr float max_master_gain = 15.848933219909668f;

    explicit OrvaneAudioProcessor (Processor_environment environment = {});
    ~OrvaneAudioProcessor() override;

    // --- juce::AudioProcessor
    const juce::String getName() const override { return "Orvane"; }
    void prepareToPlay (double sample_rate, int block_size) override;
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    // --- lifecycle
    // Builds the plug-in link; needs the processor to be owned by a shared pointer. When
    // the link cannot be built (no descriptors left, say) rendering goes on without it,
    // the user is told once, and the next call or audio-device start tries again.
    void start_networking();
    // Releases the OSC port, the plug-in listener and every plug-in connection.
    void kill_networking();
    // At the program's end, before the processor is released: the plug-in sessions end, then
    // the link whose context their sockets belong to and which holds the processor.
    void end_networking();
    // Runs the link's ready work, then sets when it runs next: often while plug-ins are
    // connected, rarely while none is, when a connecting plug-in wakes it through the
    // listener's descriptor instead.
    void poll_link();
    void watch_listener();
    void unwatch_listener();
    // The link, while networking runs (null otherwise). The shell ends it (end_networking)
    // before it releases the processor.
    std::unique_ptr<networking::PluginLinkServer> server;
    bool link_wanted = false;
    bool link_failure_shown = false;
    // The listener descriptor the message loop watches for one wake-up, -1 for none.
    int watched_listener = -1;

    // The setup to show: for headphones the binaural renderer's virtual speakers once it
    // exists. Message thread.
    Speaker_setup get_speaker_setup (bool for_display) const;

    // --- state, presets and master controls
    // The value changes at once; the settings file at most once a second.
    void setMasterGain (float gain) override;
    void setMasterMute (bool mute) override;
    void resetMasteringEQ() override;
    // Takes over the output EQs' state while no block renders.
    void setMasteringState (const juce::ValueTree& state) override;
    MasteringEQ& mastering_main_eq() override;
    zk::Alert_notifier& mastering_alerts() override;
    ScenePreset getPreset() const override;
    juce::File getPresetDirectory() override;
    Preset_load_result loadPreset (const juce::String& name) override;

    // --- OSC control
    float get_master_gain() const override;
    bool is_master_muted() const override;
    juce::String current_preset_name() override;
    void apply_global_transform (const Transform& transform) override;
    void apply_reference_point (float x, float y, float z) override;
    void for_each_live_source (const std::function<void (const Source&)>& fn) override;
    int input_channel_count() const override;
    Osc_player& osc_player() override;

    // --- Scene_tab_host: what the SCENE page uses
    Scene_editor_handler& scene_handler() override { return *this; }
    ORVNOSCServer& scene_osc_server() override { return osc_server; }
    bool is_restart_pending() const override { return restart_pending.load(); }
    const Scene_player& scene_player() const override { return player_for_scene; }

    // --- Player_tab_host: what the PLAYER page uses
    PlaylistPlayer& playlist_player() override { return player; }

    // --- Timecode_input, over the player
    juce::Value& ltc_channel() override { return player.ltcChannelValue; }
    Decoded decoded_ltc() const override;
    void osc_alert (const juce::String& message) override;

    // --- Player_proxies: the player publishes its sources as OSC proxies
    void get_sources (std::vector<Source>& out) noexcept override;
    void set_sources (const std::vector<Source>& sources, int first) noexcept override;
    void set_source_count (std::size_t count) noexcept override;

    // --- scene values read by the audio thread
    // A transform with a non-finite entry would silence every source: it is refused with a
    // log line and the previous one stays.
    void set_global_transform (const Matrix44f& transform);
    Matrix44f get_global_transform() const { return global_transform.load(); }
    void set_reference_point (const Vec3f& point) { reference_point.store (point); }
    Vec3f get_reference_point() const { return reference_point.load(); }
    // The point the speaker group renders for, as the audio thread computes it; the origin
    // while nothing renders. Message thread.
    Vec3f get_speaker_listener() const;

    // Runs fn with the source slots while no block copies them. Message thread.
    template <typename Fn> auto with_sources (Fn&& fn)
    {
        const std::lock_guard<std::mutex> guard (source_lock);
        return fn (sources);
    }
    const std::vector<Source>& get_sources() const { return sources; }

    // --- Scene_editor_handler
    void read_locked_call (const std::function<void()>& fn) override;
    void for_each_source (const std::function<bool (const Source&)>& fn) override;
    Matrix44f get_source_transform() const override;
    void write_locked_call (const std::function<void()>& fn) override;
    void on_drag_begin (const Source& source, int id) override;
    void on_drag (const Source& source, const Position& position, int id) override;
    void on_drag_end (int id) override;

    // --- plug-in link
    std::size_t get_num_input_channels() override;
    void drag_begin (const int32_t channel) override;
    void source_dragged (const int32_t channel, const Position& position) override;
    void drag_end (const int32_t channel) override;
    void apply_source_diff (const zk::orvane::model::SourceDiff& diff) override;
    void set_source_subscribe_to_scene_updates (const bool subscribe) override;
    void on_client_disconnected (const protocol_ptr& protocol, const boost::system::error_code& error) override;
    Source& get_source (int slot) override;

    // --- Proxy_source_host
    int link_port() const override;
    Proxy_link_factory proxy_links() override;
    void drag_sources_to (const std::vector<Channel_position>& positions) override;

    // --- Osc_proxy_pump (of Scene_tab_host), Osc_server_port, Osc_log_source: what the window and the shell use
    void pump_osc_proxies() override { osc_server.pump_proxies(); }
    int osc_listening_port() const override { return osc_server.listening_port(); }
    CachingOSCLogger& osc_log() override { return osc_logger; }

    // --- Exporter_host: what the recorder reads
    const zk::Level_analyzer* recorded_input_levels() const override { return input_levels(); }
    const zk::Level_analyzer* recorded_output_levels() const override { return output_levels(); }
    zk::orvane::model::HRTFSettings recorded_hrtf_settings() const override;
    double recorded_sample_rate() const override { return getSampleRate(); }
    std::unique_ptr<zk::Binaural_renderer> make_binaural_renderer (const zk::orvane::model::HRTFSettings& settings,
                                                                   double sample_rate,
                                                                   int block_size) override;
    std::bitset<Exporter_host::max_channels> player_source_channels() const noexcept override;

    // The level models of the inputs and the rendered outputs, for the meter views; null
    // when the processor was given meters of another kind.
    zk::Level_analyzer* input_levels() const noexcept { return input_analyzer->level_model(); }
    zk::Level_analyzer* output_levels() const noexcept { return output_analyzer->level_model(); }

    // The meters, the recorder, the player and the OSC control reach these directly.
    std::unique_ptr<Meter_bank> input_analyzer;
    std::unique_ptr<Meter_bank> output_analyzer;
    CachingOSCLogger osc_logger;
    ORVNOSCServer osc_server;
    AudioExporter exporter;
    PlaylistPlayer player;
    Playlist_scene_player player_for_scene{player};

    juce::Value master_gain;
    juce::Value master_mute;
    std::atomic<bool> restart_pending{false};

    // The EQ the EQ tab edits; every output EQ follows its parameters.
    juce::ValueTree mastering_state{"STATE"};
    MasteringEQ mastering_eq;

    bool is_state_loaded() const { return state_loaded.load(); }
    // The device output each speaker channel plays on, of the configuration in use.
    std::vector<unsigned> get_output_channel_map() const;
    // The setup that renders now: the stored one, or the default while the device has
    // too few outputs for it.
    Speaker_setup get_rendered_setup() const;

private:
    void timerCallback() override;
    void valueChanged (juce::Value& value) override;

    void alert (const juce::String& message);
    void publish_master_controls();
    void apply_meter_labels (const Render_configuration& config);
    // What a configuration of setup is built from, for this device and these controls.
    Render_configuration_inputs render_inputs (const Speaker_setup& setup, int max_block_size, double sample_rate);
    void end_entries_of (int channel);
    std::vector<std::string> relaunch_arguments (const juce::File& preset) const;

    Processor_environment environment;

    Speaker_setup speaker_setup;
    std::atomic<bool> state_loaded{false};

    // Held while a configuration is built or swapped; the audio thread only tries it.
    mutable juce::CriticalSection render_lock;
    std::unique_ptr<Render_configuration> config;
    // Held, inside render_lock, while `config` or `speaker_setup` is replaced; and alone by
    // readers of what a configuration shows, which so never make a block go silent.
    mutable std::mutex config_swap;

    SpatialEffects::PresenceEQProcessor presence_eq;
    juce::AudioBuffer<float> input_copy;

    std::atomic<float> block_gain{1.0f};
    std::atomic<bool> block_mute{false};
    Settings_save_throttle master_saves;
    zk::Published<Matrix44f> global_transform;
    zk::Published<Vec3f> reference_point{Vec3f (-1000.0f, -1000.0f, -1000.0f)};

    // Written on the message thread under source_lock; each block copies them into
    // render_sources when the lock is free and otherwise renders last block's copy.
    std::mutex source_lock;
    std::vector<Source> sources;
    std::vector<Source> render_sources;
    Source race_condition_party_source;
};
