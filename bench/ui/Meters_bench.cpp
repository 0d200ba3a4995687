/*
 * Measures painting the two meter lists of an IOMeterComponent into an image in memory, with no
 * window. Meters holds what a run needs: the framework, two labelled analyzers, the component
 * built on them and the image. meter_refresh times new random levels plus a repaint of both lists;
 * background_render times a label change followed by a new layout of both.
 */
#include <random>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Core_share.h"
#include "UI/Engine/IOMeterComponent.h"
#include "orvn_ui/OrvnAirLookAndFeel.h"

namespace
{
constexpr double refresh_seconds = 0.033;

// The IN : OUT meters at 1400 x 900 with every channel labelled and therefore shown.
struct Meters
{
    Meters (int inputs, int outputs)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        label (in, inputs, "Source");
        label (out, outputs, "Speaker");
        meters = std::make_unique<IOMeterComponent> (in, out);
        meters->setBounds (0, 0, 1400, 900);
    }
    ~Meters()
    {
        // The component goes first, while the analyzers and the default look-and-feel it was built
        // with still exist.
        meters.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    static void label (zk::Level_analyzer& analyzer, int count, const juce::String& prefix)
    {
        for (int ch = 0; ch < count; ++ch)
            analyzer.set_label (static_cast<std::size_t> (ch), (prefix + " " + juce::String (ch + 1)).toStdString());
    }

    // New levels on every channel, as a block of the audio thread would leave them.
    void move_levels()
    {
        // Channels without a label get levels too. A fast level of 0.5 comes with a slow one of
        // 0.6; relaxed order is enough, as no other data is published through these values.
        for (auto* analyzer : {&in, &out})
            for (std::size_t ch = 0; ch < zk::Level_analyzer::max_channels; ++ch)
            {
                const float level = levels (random);
                analyzer->fast_levels[ch].store (level, std::memory_order_relaxed);
                analyzer->slow_levels[ch].store (level * 1.2f, std::memory_order_relaxed);
            }
    }

    void paint_both()
    {
        juce::Graphics g (frame);
        for (auto* list : {&meters->getInputMeters(), &meters->getOutputMeters()})
        {
            // Restores the origin after each list, so the second list's offset is not added to the
            // first's.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (list->getPosition());
            list->paintEntireComponent (g, false);
        }
    }

    // Declared first, so the framework is up before the other members are built and goes down
    // after them.
    const juce::ScopedJuceInitialiser_GUI runtime;
    OrvnAirLookAndFeel lookAndFeel{juce::Colour (0xff4c7aa8)};
    zk::Level_analyzer in, out;
    std::unique_ptr<IOMeterComponent> meters;
    juce::Image frame{juce::Image::ARGB, 1400, 900, true};
    // A fixed seed gives every run the same sequence of levels.
    std::mt19937 random{7};
    std::uniform_real_distribution<float> levels{0.001f, 1.0f};
};

void meter_refresh (benchmark::State& state)
{
    Meters meters (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    meters.paint_both(); // the first frame counts the channels and draws the backgrounds
    for (auto _ : state)
    {
        // The random draws and stores are inside the timed loop, so they count towards the result.
        meters.move_levels();
        meters.paint_both();
        benchmark::DoNotOptimize (meters.frame.getPixelAt (700, 450));
    }
    orvn::bench::report_core_share (state, refresh_seconds);
}

// A label change draws the backgrounds again (title, scale, stripes, labels) of both lists.
void background_render (benchmark::State& state)
{
    Meters meters (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    auto& inputs = meters.meters->getInputMeters();
    int n = 0;
    for (auto _ : state)
    {
        // The count makes each iteration's text differ from the one before: "Source 1", then
        // "Source 2".
        meters.in.set_label (0, "Source " + std::to_string (++n));
        inputs.resized();
        meters.meters->getOutputMeters().resized();
    }
}
} // namespace

BENCHMARK (meter_refresh)->ArgNames ({"inputs", "outputs"})->Args ({256, 64})->Unit (benchmark::kMillisecond);
BENCHMARK (background_render)->ArgNames ({"inputs", "outputs"})->Args ({256, 64})->Unit (benchmark::kMillisecond);
