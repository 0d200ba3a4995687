// Feeds arbitrary datagrams through the OSC decoder and the server's address table into
// its real handlers and the real OSC proxy-source collection, over a stand-in renderer and
// player. Replies go to a local sink. Nothing may crash, and what reaches the renderer or a
// proxy must stay finite and bounded.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "Network/OSC/Server/ORVNOSCServer.h"

namespace
{
struct Null_log : OSCLogger
{
    using OSCLogger::log;
    void log (const std::string&) override {}
};

struct Fake_player : Osc_player
{
    void play() override {}
    void stop() override {}
    void pause() override {}
    void nextTrack() override {}
    void previousTrack() override {}
    int item_count() const override { return static_cast<int> (entries.size()); }
    void setCurrentItem (int index) override
    {
        if (index < 0 || index >= item_count())
            __builtin_trap();
    }
    void set_scrubbing (bool) override {}
    void set_was_playing_before_scrub (bool) override {}
    void setPosition (double seconds, bool) override
    {
        if (!std::isfinite (seconds) || seconds < 0.0)
            __builtin_trap();
    }
    void set_random (bool) override {}
    void set_repeat (bool) override {}
    void set_tc_lock (bool) override {}
    void set_ltc_channel (int channel) override
    {
        if (channel < -1)
            __builtin_trap();
    }
    State state() const override { return {}; }
    std::vector<Entry> playlist (std::size_t max_entries) const override
    {
        return {entries.begin(),
                entries.begin() + static_cast<std::ptrdiff_t> (std::min (max_entries, entries.size()))};
    }
    std::vector<Entry> entries = std::vector<Entry> (3);
};

// Records preset loads as a relauncher would, and checks every value it is handed.
struct Fake_renderer : Osc_server_host, Proxy_source_host
{
    float get_master_gain() const override { return gain; }
    bool is_master_muted() const override { return false; }
    void setMasterGain (float value) override
    {
        if (!std::isfinite (value) || value < 0.0f || value > ORVNOSCServer::max_gain)
            __builtin_trap();
        gain = value;
    }
    void setMasterMute (bool) override {}
    Preset_load_result loadPreset (const juce::String& name) override
    {
        ++relaunches;
        return name.containsAnyOf ("/\\") || name.isEmpty() ? Preset_load_result::invalid_name
                                                            : Preset_load_result::relaunch_failed;
    }
    juce::File getPresetDirectory() override { return {}; }
    juce::String current_preset_name() override { return "Live"; }
    void apply_global_transform (const Transform& t) override
    {
        for (float v : {t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz})
            if (!std::isfinite (v))
                __builtin_trap();
    }
    void apply_reference_point (float x, float y, float z) override
    {
        if (!std::isfinite (x) || !std::isfinite (y) || !std::isfinite (z))
            __builtin_trap();
    }
    void for_each_live_source (const std::function<void (const zk::orvane::model::Source&)>& fn) override
    {
        for (const auto& source : sources)
            fn (source);
    }
    int input_channel_count() const override { return 8; }
    Osc_player& osc_player() override { return player; }
    void osc_alert (const juce::String&) override {}
    int link_port() const override { return 0; }
    void drag_sources_to (const std::vector<Channel_position>& positions) override
    {
        for (const auto& move : positions)
            if (move.channel < 0 || move.channel >= 256 || !std::isfinite (move.position.x) ||
                !std::isfinite (move.position.y) || !std::isfinite (move.position.z))
                __builtin_trap();
    }

    Fake_player player;
    std::vector<zk::orvane::model::Source> sources = std::vector<zk::orvane::model::Source> (4);
    float gain = 1.0f;
    int relaunches = 0;
};

bool all_finite (std::initializer_list<double> values)
{
    for (const double v : values)
        if (!std::isfinite (v))
            return false;
    return true;
}

// Every state a proxy would send to the renderer.
void check_proxies (OSC2ORVNProxySourceCollection& collection)
{
    const juce::ScopedLock guard (collection.lock);
    if (collection.sources.size() > OSC2ORVNProxySourceCollection::max_sources)
        __builtin_trap();
    for (std::size_t i = 0; i < collection.sources.size(); ++i)
    {
        auto& proxy = *collection.sources[i];
        const auto& d = proxy.desired;
        if (!all_finite ({d.gain,
                          d.lfe,
                          d.volume_attenuation,
                          d.presence_attenuation,
                          d.colour.red,
                          d.colour.green,
                          d.colour.blue,
                          d.position.x,
                          d.position.y,
                          d.position.z}))
            __builtin_trap();
        // No link runs here: every other proxy is told its claim succeeded, so positions
        // reach both the claimed proxies and the synthetic drag.
        if (i % 2 == 0 && !proxy.channel_claimed)
            proxy.post_set_source_channel_result (
                zk::orvane::model::Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED);
    }
}

struct World
{
    World()
    {
        sink.bindToPort (0, "127.0.0.1");
        for (int i = 0; i < 4; ++i)
            renderer.sources[static_cast<std::size_t> (i)].channel = i;
        server =
            std::make_unique<ORVNOSCServer> (renderer, renderer, log, "127.0.0.1", Osc_server_settings{"127.0.0.1", 0});
    }

    juce::ScopedJuceInitialiser_GUI runtime;
    juce::DatagramSocket sink;
    Fake_renderer renderer;
    Null_log log;
    std::unique_ptr<ORVNOSCServer> server;
};

World* the_world = nullptr;

void stop_server_at_exit()
{
    the_world->server.reset();
}

// Never destroyed: at exit JUCE's shutdown list may already be gone, and nothing is left to
// check then. Its server's receiver thread is stopped at exit all the same, as it writes to
// the framework's record of the current thread, a static: that record is made here first,
// so that it is destroyed only after the handler has stopped the thread.
World& make_world()
{
    juce::Thread::getCurrentThread();
    the_world = new World;
    std::atexit (stop_server_at_exit);
    return *the_world;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static World& world = make_world();
    if (size > 65535)
        return 0;
    world.server->handle_datagram (
        reinterpret_cast<const char*> (data), static_cast<int> (size), "127.0.0.1", world.sink.getBoundPort());
    world.server->pump_proxies();
    check_proxies (world.server->proxySources);
    const auto& t = world.server->globalTransform;
    if (!all_finite ({t.sx, t.sy, t.sz, t.rx, t.ry, t.rz, t.tx, t.ty, t.tz}))
        __builtin_trap();
    // Keep the sink from filling; what it holds is never read.
    char buffer[65536];
    while (world.sink.waitUntilReady (true, 0) == 1)
        if (world.sink.read (buffer, sizeof (buffer), false) <= 0)
            break;
    return 0;
}
