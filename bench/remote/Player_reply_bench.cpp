// The PLAYER page's work for one state reply of a 500-row playlist, as the renderer sends it
// 25 times a second: the rows replaced, the visible cells rebound and the page repainted into
// an image. The reply is handed to the page directly; the network is measured elsewhere.
#include <benchmark/benchmark.h>

#include "Player/PlayerComponent.h"

namespace
{
orvn::PlayerState playlist_of (int count)
{
    orvn::PlayerState state;
    state.position = 187.5f;
    state.playing = true;
    state.currentIndex = count / 2;
    state.numInputChannels = 16;
    for (int k = 0; k < count; ++k)
    {
        orvn::PlaylistEntry entry;
        entry.name = "take " + juce::String (k);
        entry.gain = 0.5f + (float)(k % 3) * 0.25f;
        entry.hasAutomation = k % 2 == 0;
        entry.duration = 300.0f;
        entry.audioChannels = 8;
        entry.automationChannels = k % 5 == 0 ? 6 : 8;
        entry.start = {0, (uint8_t)(k / 60 % 60), (uint8_t)(k % 60), 0};
        state.playlist.push_back (entry);
    }
    return state;
}

void BM_player_reply (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    orvn::ORVNOSCClient client;
    orvn::remote::PlayerComponent player (client);
    player.setSize (1480, 860);
    const auto reply = playlist_of (static_cast<int> (state.range (0)));
    juce::Image image (juce::Image::ARGB, 1480, 860, true);
    for (auto _ : state)
    {
        player.playerStateReceived (reply);
        juce::Graphics g (image);
        player.paintEntireComponent (g, false);
    }
}
} // namespace

BENCHMARK (BM_player_reply)->Name ("player_reply")->ArgName ("entries")->Arg (500)->Unit (benchmark::kMillisecond);
