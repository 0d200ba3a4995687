#include "AnalogEQ/Source/DSP/AnalogEQPluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// One EQ per output, one by one and side by side as the engine runs them: 128 outputs, 64-sample blocks at 48 kHz, all
// eight bands active. Reported as the share of one core that a block's real-time budget allows.
namespace
{
constexpr int num_outputs = 128;
constexpr int block_size = 64;
constexpr double sample_rate = 48000.0;

struct Output_eq
{
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;
    AnalogEqAudioProcessor<8, 1> processor;

    explicit Output_eq (const juce::ValueTree& shared)
        : processor (*(parameters = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr)))
    {
        parameters->replaceState (shared);
        processor.setRateAndBufferSizeDetails (sample_rate, block_size);
    }

    ~Output_eq() { parameters.reset(); }
};

void run_outputs (benchmark::State& state, int model, bool rate_changes_every_block, bool side_by_side = false)
{
    // First, so that it goes last; never a static: at exit a static one would shut the
    // framework down after the framework's own statics made since (the list of objects
    // deleted at shutdown among them) are gone.
    const juce::ScopedJuceInitialiser_GUI juce_runtime;

    juce::ValueTree shared ("STATE");
    std::vector<std::unique_ptr<Output_eq>> outputs;
    for (int i = 0; i < num_outputs; ++i)
        outputs.push_back (std::make_unique<Output_eq> (shared));

    // Every band boosts or cuts, so no band is a trivial pass-through.
    for (auto& eq : outputs)
    {
        auto set = [&] (const juce::String& id, float value)
        {
            auto* parameter = eq->parameters->getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        set ("EQ Model", float (model));
        for (int band = 0; band < 8; ++band)
            set ("EQ Gain Band " + juce::String (band) + "0", band % 2 == 0 ? 4.0f : -3.0f);
    }

    juce::AudioBuffer<float> device (num_outputs, block_size);
    juce::Random random (1);
    for (int channel = 0; channel < num_outputs; ++channel)
        for (int i = 0; i < block_size; ++i)
            device.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
    juce::MidiBuffer midi;
    std::vector<AnalogEqAudioProcessor<8, 1>*> processors;
    for (auto& eq : outputs)
        processors.push_back (&eq->processor);

    const double budget_seconds = block_size / sample_rate;
    double total_seconds = 0.0, worst_seconds = 0.0;
    std::int64_t blocks = 0;
    std::vector<double> block_seconds;
    block_seconds.reserve (1 << 20);
    for (auto _ : state)
    {
        if (rate_changes_every_block)
            for (auto& eq : outputs)
                eq->processor.setRateAndBufferSizeDetails (blocks % 2 == 0 ? sample_rate : sample_rate + 1.0,
                                                           block_size);

        const auto start = std::chrono::steady_clock::now();
        if (side_by_side)
            AnalogEqAudioProcessor<8, 1>::processChannels (
                processors.data(), device.getArrayOfWritePointers(), processors.size(), block_size);
        else
            for (int channel = 0; channel < num_outputs; ++channel)
            {
                juce::AudioBuffer<float> one (device.getArrayOfWritePointers() + channel, 1, block_size);
                outputs[(size_t)channel]->processor.processBlock (one, midi);
            }
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        total_seconds += seconds;
        worst_seconds = std::max (worst_seconds, seconds);
        if (block_seconds.size() < block_seconds.capacity())
            block_seconds.push_back (seconds);
        ++blocks;
        benchmark::DoNotOptimize (device.getReadPointer (0));
    }

    state.counters["mean_core_share_%"] = 100.0 * total_seconds / double (blocks) / budget_seconds;
    state.counters["worst_core_share_%"] = 100.0 * worst_seconds / budget_seconds;
    // On a shared machine the worst block is usually a preemption; the 99th percentile is not.
    if (!block_seconds.empty())
    {
        const auto p99 = block_seconds.begin() + std::ptrdiff_t (block_seconds.size() * 99 / 100);
        std::nth_element (block_seconds.begin(), p99, block_seconds.end());
        state.counters["p99_core_share_%"] = 100.0 * *p99 / budget_seconds;
    }
    state.SetItemsProcessed (blocks * num_outputs * block_size);
}

void BM_output_eqs_svf (benchmark::State& state)
{
    run_outputs (state, 0, false);
}
void BM_output_eqs_skf (benchmark::State& state)
{
    run_outputs (state, 1, false);
}
void BM_output_eqs_biquad (benchmark::State& state)
{
    run_outputs (state, 2, false);
}
// Every band's coefficients recomputed in every block.
void BM_output_eqs_svf_recomputed (benchmark::State& state)
{
    run_outputs (state, 0, true);
}
void BM_output_eqs_skf_recomputed (benchmark::State& state)
{
    run_outputs (state, 1, true);
}
void BM_output_eqs_biquad_recomputed (benchmark::State& state)
{
    run_outputs (state, 2, true);
}
// As the engine runs them: side by side, one output per vector lane.
void BM_output_eqs_svf_side_by_side (benchmark::State& state)
{
    run_outputs (state, 0, false, true);
}
void BM_output_eqs_skf_side_by_side (benchmark::State& state)
{
    run_outputs (state, 1, false, true);
}
void BM_output_eqs_biquad_side_by_side (benchmark::State& state)
{
    run_outputs (state, 2, false, true);
}
} // namespace

BENCHMARK (BM_output_eqs_svf_side_by_side)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_skf_side_by_side)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_biquad_side_by_side)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_svf)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_skf)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_biquad)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_svf_recomputed)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_skf_recomputed)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_output_eqs_biquad_recomputed)->Unit (benchmark::kMicrosecond);
