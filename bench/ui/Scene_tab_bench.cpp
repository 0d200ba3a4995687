// The SCENE page's timer with 256 OSC proxy sources connected to the real plug-in link on
// loopback: one 20 ms tick, and a second's 50 ticks, of which one also refreshes the open
// transform editor, checks the player and follows the proxy count; the difference from 50
// single ticks is the once-a-second work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "UI/Scene/SceneComponent.h"
#include "common/Temporary_settings.h"
#include "zk_utils/Alert_notifier.h"

namespace
{
constexpr int proxy_count = 256;

// Needs a running JUCE message manager for its whole life. The constructor returns once every
// proxy has a channel or after 60 seconds, without reporting which, so a caller must check
// claimed() before measuring.
struct Scene_page_with_proxies
{
    Scene_page_with_proxies()
    {
        Processor_environment environment;
        environment.link.bind_address = "127.0.0.1";
        // Port 0 lets the system pick a free port, so a run does not collide with another
        // program's listener.
        environment.link.port = 0;
        environment.link.announce_group = "127.0.0.1";
        environment.link.announce_port = 9;
        environment.osc = {"127.0.0.1", 0};
        processor = std::make_shared<OrvaneAudioProcessor> (std::move (environment));
        processor->start_networking();
        // As many inputs as proxies, so that there is a channel for each one to claim.
        processor->setPlayConfigDetails (proxy_count, 2, 48000.0, 256);
        processor->prepareToPlay (48000.0, 256);
        page = std::make_unique<SceneComponent> (*processor, alerts);
        processor->osc_server.proxySources.setSourceCount (proxy_count);
        page->buttonClicked (&page->editButton());
        // Until every proxy holds its channel.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        // Claiming goes back and forth between link and page, so each round serves the link, ticks
        // the page and then delivers posted messages for 5 ms.
        while (std::chrono::steady_clock::now() < give_up && claimed() < proxy_count)
        {
            processor->server->poll();
            page->timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    ~Scene_page_with_proxies()
    {
        // The page refers to the processor and must go before it.
        page.reset();
        processor->server.reset();
        processor.reset();
    }

    int claimed()
    {
        int count = 0;
        // A negative channel means the source holds none.
        for (const auto& source : processor->get_sources())
            count += source.channel >= 0 ? 1 : 0;
        return count;
    }

    orvn_test::Temporary_settings settings;
    zk::Log_alert_notifier alerts;
    std::shared_ptr<OrvaneAudioProcessor> processor;
    std::unique_ptr<SceneComponent> page;
};

void BM_scene_page_ticks_with_256_proxies (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI runtime;
    {
        // The inner block destroys the scene while the message manager still exists.
        Scene_page_with_proxies scene;
        if (scene.claimed() < proxy_count)
        {
            state.SkipWithError ("the proxies did not all claim their channels");
            return;
        }
        const auto ticks = state.range (0);
        for (auto _ : state)
        {
            state.PauseTiming();
            // Link traffic is handled with the clock stopped, so only the page's timer calls are
            // measured.
            scene.processor->server->poll();
            state.ResumeTiming();
            for (int i = 0; i < ticks; ++i)
                scene.page->timerCallback();
        }
        state.counters["claimed"] = scene.claimed();
    }
    // Gives messages posted during the teardown 50 ms to be delivered before the framework shuts
    // down.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
// With 100 iterations the two variants make 100 and 5000 timer calls.
BENCHMARK (BM_scene_page_ticks_with_256_proxies)
    ->ArgName ("ticks")
    ->Arg (1)
    ->Arg (50)
    ->Iterations (100)
    ->Unit (benchmark::kMicrosecond);
} // namespace
