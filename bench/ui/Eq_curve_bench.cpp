// The EQ display on the message thread at the main window's size (1400 x 900):
//   curve_change/outputs:128  one band-gain change made through the tab's EQ parameter, copied
//                             into the shared tree (as the tree state's flush does), taken over
//                             by 128 output EQs, then the new curve computed and painted (a
//                             cache miss: every iteration has a gain of its own);
//   curve_repaint             the same paint with nothing changed (a cache hit).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AnalogEQ/Source/UI/AnalogEQPluginEditor.h"
#include "DSP/Processor/MasteringEQ.h"

namespace
{
struct Eq_page
{
    juce::ValueTree shared{"STATE"};
    MasteringEQ main;
    std::vector<std::unique_ptr<MasteringEQ>> outputs;
    std::unique_ptr<AnalogEQPluginEditor<8, 1>> editor;
    juce::Image image{juce::Image::ARGB, 1400, 900, true};

    explicit Eq_page (int num_outputs)
    {
        std::vector<std::unique_ptr<MasteringEQ>> none;
        share_mastering_state (shared, shared, main, none);
        for (int i = 0; i < num_outputs; ++i)
        {
            outputs.push_back (std::make_unique<MasteringEQ>());
            outputs.back()->bind (shared);
        }
        editor = std::make_unique<AnalogEQPluginEditor<8, 1>> (main.processor);
        editor->setSize (1400, 900);
    }

    ~Eq_page() { editor.reset(); }

    void paint()
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
};

void curve_change (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Eq_page page (static_cast<int> (state.range (0)));
    auto* gain = page.main.parameters->getParameter ("EQ Gain Band 30");
    auto* last_output_gain = page.outputs.back()->parameters->getParameter ("EQ Gain Band 30");
    int step = 0;
    for (auto _ : state)
    {
        const float decibels = -12.0f + 0.01f * float (step++ % 2400);
        gain->setValueNotifyingHost (gain->convertTo0to1 (decibels));
        page.main.parameters->copyState();
        page.paint();
        benchmark::DoNotOptimize (last_output_gain->getValue());
    }
    if (std::abs (last_output_gain->convertFrom0to1 (last_output_gain->getValue()) -
                  gain->convertFrom0to1 (gain->getValue())) > 1e-3f)
        state.SkipWithError ("the output EQs did not follow the change");
}

void curve_repaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Eq_page page (0);
    page.paint();
    for (auto _ : state)
        page.paint();
}
} // namespace

BENCHMARK (curve_change)->ArgName ("outputs")->Arg (128)->Unit (benchmark::kMillisecond);
BENCHMARK (curve_repaint)->Unit (benchmark::kMillisecond);
