#include <benchmark/benchmark.h>

#include <cmath>

#include "Scene_view_fixture.h"
#include "geometry/Standard_layouts.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

namespace
{
using namespace scene_test;

// JUCE's message thread and the program's look-and-feel, for the whole run.
struct Juce_runtime
{
    Juce_runtime() { juce::LookAndFeel::setDefaultLookAndFeel (&look_and_feel); }
    ~Juce_runtime() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::ScopedJuceInitialiser_GUI runtime;
    OrvnAirLookAndFeel look_and_feel{juce::Colour (0xff4c7aa8)};
};

void start_juce()
{
    static Juce_runtime runtime;
}

void fill_sources (Recording_handler& handler, int count)
{
    handler.sources.clear();
    for (int k = 0; k < count; ++k)
    {
        const double angle = k * 2.0 * M_PI / count;
        auto source =
            make_source ("OSC " + std::to_string (k + 1), k, 0.75 * std::cos (angle), 0.5, 0.75 * std::sin (angle));
        source.colour.__set_green (static_cast<double> (k) / count);
        handler.sources.push_back (source);
    }
}

zk::orvane::model::Speaker_setup dome_setup()
{
    zk::orvane::model::Speaker_setup setup;
    setup.groups.resize (3);
    setup.groups[0].speakers = standard_layouts::dome_64();
    return setup;
}

void switch_on (SceneEditor& editor, const juce::String& text)
{
    auto& button = find_button (editor, text);
    if (!button.getToggleState())
        button.setToggleState (true, juce::sendNotificationSync);
}

// One repaint of a busy scene at the SCENE page's size, every detail on, every source moved;
// with the view's images of hulls and labels, or (fresh) drawing everything each paint.
void paint_busy_scene (benchmark::State& state, bool caches)
{
    start_juce();
    Recording_handler handler;
    fill_sources (handler, static_cast<int> (state.range (0)));
    SceneEditor editor (&handler);
    editor.set_paint_caches (caches);
    editor.setSize (1400, 900);
    editor.set_speaker_setup (dome_setup(), {});
    for (const char* toggle : {"i", "SPEAKERS", "SUBWOOFERS", "SPEAKER SAFE ZONE", "SUBWOOFER SAFE ZONE"})
        switch_on (editor, toggle);
    juce::Image image (juce::Image::ARGB, 1400, 900, true);
    // The steady cost: fonts, glyphs and the view's images are made by a first paint.
    tick (editor);
    {
        juce::Graphics g (image);
        editor.paint (g);
    }
    double phase = 0.0;
    for (auto _ : state)
    {
        phase += 0.01;
        for (auto& source : handler.sources)
            source.position.__set_y (0.5 + 0.4 * std::sin (phase + source.channel));
        tick (editor);
        juce::Graphics g (image);
        editor.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (700, 450));
    }
    state.counters["speakers"] = static_cast<double> (dome_setup().groups[0].speakers.size());
}

void scene_paint (benchmark::State& state)
{
    paint_busy_scene (state, true);
}
BENCHMARK (scene_paint)->Args ({256, 64})->ArgNames ({"sources", "speakers"})->Unit (benchmark::kMillisecond);

void scene_paint_fresh (benchmark::State& state)
{
    paint_busy_scene (state, false);
}
BENCHMARK (scene_paint_fresh)->Args ({256, 64})->ArgNames ({"sources", "speakers"})->Unit (benchmark::kMillisecond);

// A poll that finds nothing changed: what an idle SCENE page costs every 16 ms.
void scene_idle_tick (benchmark::State& state)
{
    start_juce();
    Recording_handler handler;
    fill_sources (handler, static_cast<int> (state.range (0)));
    SceneEditor editor (&handler);
    editor.setSize (1400, 900);
    tick (editor);
    settle (editor);
    const int repaints = editor.repaints_requested();
    for (auto _ : state)
        tick (editor);
    if (editor.repaints_requested() != repaints)
        state.SkipWithError ("an idle tick asked for a repaint");
}
BENCHMARK (scene_idle_tick)->Arg (256)->ArgName ("sources")->Unit (benchmark::kMicrosecond);
} // namespace
