// The SCENE page's two costs per scene the renderer sends (25 a second): the reply of 256
// sources decoded from its datagram and applied to the remote's scene handler, and the
// remote's scene view with 256 named sources painted into a 1380 x 810 image.
#include <vector>

#include <benchmark/benchmark.h>

#include "Scene/OSCSceneEditorHandler.h"
#include "Scene_test_support.h"
#include "orvn_osc/OSCMessageEncoder.h"
#include "orvn_osc/OSCPacketDecoder.h"
#include "orvn_scene_view/SceneEditor.h"

namespace
{
void BM_scene_reply (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    orvn::ORVNOSCClient client;
    orvn::remote::OSCSceneEditorHandler handler (client);
    // Two scenes in turn, so every reply moves every source.
    std::vector<std::vector<char>> datagrams (2);
    for (std::size_t k = 0; k < datagrams.size(); ++k)
        orvn::encodeOSCMessage (remote_test::scene_message (remote_test::circle_scene (
                                    static_cast<int> (state.range (0)), 0.1f * static_cast<float> (k))),
                                datagrams[k]);
    std::size_t next = 0;
    for (auto _ : state)
    {
        const auto& bytes = datagrams[next++ % datagrams.size()];
        const auto element = orvn::decodeOSCPacket (bytes.data(), static_cast<int> (bytes.size()));
        client.oscMessageReceived (element->getMessage());
    }
    if (handler.get_sources().size() != static_cast<std::size_t> (state.range (0)))
        state.SkipWithError ("the scene did not reach the handler");
}

void BM_scene_paint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce_running;
    orvn::ORVNOSCClient client;
    orvn::remote::OSCSceneEditorHandler handler (client);
    SceneEditor view (&handler, nullptr, Scene_view_options{true});
    view.setAllowSourceEditing (true);
    view.setSize (1380, 810);
    handler.sceneReceived (remote_test::circle_scene (static_cast<int> (state.range (0))));
    view.timerCallback();
    juce::Image image (juce::Image::ARGB, 1380, 810, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }
    state.counters["ms_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations()) / 1000.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_scene_reply)->Name ("scene_reply")->ArgName ("sources")->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_scene_paint)->Name ("scene_paint")->ArgName ("sources")->Arg (256)->Unit (benchmark::kMillisecond);
