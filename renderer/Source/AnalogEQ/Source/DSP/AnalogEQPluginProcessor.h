#pragma once

#include "AlertNotifier.h"
#include "AnalogEQType.h"
#include "AudtitionableIIRFilterCascade.h"
#include "Biquad.h"
#include "SkfLinearTrapezoidalSin.h"
#include "SvfLinearTrapezoidalSin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The mastering EQ: NumBands bands of one of three filter models, channel modes, audition of one
// band and an output gain, all driven by parameters that live in the tree state handed in.
template <std::size_t NumBands, std::size_t NumChannelSets> class AnalogEqAudioProcessor : public juce::AudioProcessor
{
public:
    static_assert (NumChannelSets == 1, "the filter models hold one main and one reference lane per band");

    static constexpr std::size_t numBandParameters = 4 * NumBands * NumChannelSets;
    static constexpr std::size_t numParameters = numBandParameters + 6;

    // Where each parameter's record sits.
    static constexpr std::size_t typeIndex (std::size_t band, std::size_t set = 0)
    {
        return band * NumChannelSets + set;
    }
    static constexpr std::size_t frequencyIndex (std::size_t band, std::size_t set = 0)
    {
        return NumBands * NumChannelSets + typeIndex (band, set);
    }
    static constexpr std::size_t qIndex (std::size_t band, std::size_t set = 0)
    {
        return 2 * NumBands * NumChannelSets + typeIndex (band, set);
    }
    static constexpr std::size_t gainIndex (std::size_t band, std::size_t set = 0)
    {
        return 3 * NumBands * NumChannelSets + typeIndex (band, set);
    }
    static constexpr std::size_t auditionIndex = numBandParameters;
    static constexpr std::size_t auditionBandIndex = numBandParameters + 1;
    static constexpr std::size_t modeIndex = numBandParameters + 2;
    static constexpr std::size_t editIndex = numBandParameters + 3;
    static constexpr std::size_t postIndex = numBandParameters + 4;
    static constexpr std::size_t modelIndex = numBandParameters + 5;

    // One parameter as the audio side sees it: the value is the one read at the last snapshot.
    struct Parameter
    {
        juce::RangedAudioParameter* parameter = nullptr;
        juce::NormalisableRange<float> range;
        float value = 0.0f;
    };

    // The tree state must have been built over this processor and hold no parameters yet, and it
    // must be destroyed before the processor: it listens to the parameters the processor owns.
    // Warnings for the user go to the notifier; without one they are written to the log.
    explicit AnalogEqAudioProcessor (juce::AudioProcessorValueTreeState& state,
                                     AnalogEQ::AlertNotifier* notifier = nullptr);

    // An EQ that runs on another's parameters, with no tree state, parameters or timer of its
    // own: it filters with the leader's values as they change, from the next block on. State
    // calls reach the leader's tree. The leader must outlive it.
    struct Following
    {
    };
    AnalogEqAudioProcessor (Following, const AnalogEqAudioProcessor& leader);
    ~AnalogEqAudioProcessor() override;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Several EQs, each over its own channel, each with the result its processBlock would give
    // on a buffer of that one channel, bit for bit. The EQs whose bands run plainly go side by
    // side, a few channels per vector operation. Audio thread: no allocation.
    static void processChannels (AnalogEqAudioProcessor* const* eqs,
                                 float* const* channels,
                                 std::size_t count,
                                 int numSamples) noexcept;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    const juce::String getName() const override { return "ORVN"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Repairs a tree loaded from outside (preset, stored state) before it is given to any tree state:
    // missing parameters get their defaults (a tree state given a tree without a parameter keeps
    // that parameter's current value), broken values their default, out-of-range values are clamped.
    void sanitiseState (juce::ValueTree& tree) const;

    const Parameter& getParameterRecord (std::size_t index) const { return records[index]; }
    // The tree state the parameters live in, for editors that bind controls to them.
    juce::AudioProcessorValueTreeState& getValueTreeState() const noexcept { return *state; }
    int getModel() const noexcept { return model; }

    static juce::String bandSuffix (std::size_t band, std::size_t set = 0);

private:
    using Svf = AnalogEQ::AudtitionableIIRFilterCascade<AnalogEQ::SvfLinearTrapezoidalSin<NumBands, 1>>;
    using Skf = AnalogEQ::AudtitionableIIRFilterCascade<AnalogEQ::SkfLinearTrapezoidalSin<NumBands, 1>>;
    using Bqd = AnalogEQ::AudtitionableIIRFilterCascade<AnalogEQ::Biquad<NumBands, 1>>;

    // The inputs a band's coefficients were last computed from, per model.
    struct BandInputs
    {
        int type = -1;
        float frequency = 0.0f, q = 0.0f, gainDb = 0.0f, sampleRate = 0.0f;
        bool operator== (const BandInputs&) const = default;
    };
    // A model's band inputs, and the parameter changes and sample rate they were taken at.
    struct ModelInputs
    {
        std::array<BandInputs, NumBands> bands{};
        std::uint32_t changes = 0;
        float sampleRate = -1.0f;
    };

    void createParameters();
    void record (std::size_t index,
                 juce::RangedAudioParameter* parameter,
                 juce::NormalisableRange<float> intended,
                 float defaultValue);
    float read (std::size_t index) const noexcept;

    void clearUnusedOutputs (juce::AudioBuffer<float>& buffer) const;
    // Reads the block's parameters and filters the buffer; with deferPlain the plain path is left
    // to a side-by-side run and the model to run it with is returned (-1 when nothing waits).
    int beginBlock (juce::AudioBuffer<float>& buffer, bool deferPlain);
    template <typename Cascade>
    bool filter (Cascade& cascade,
                 ModelInputs& inputs,
                 juce::AudioBuffer<float>& buffer,
                 int mode,
                 float sampleRate,
                 bool deferPlain);
    template <typename Cascade> void keepFinite (Cascade& cascade, float* samples, int numSamples) noexcept;
    // A silent block into the plain chain of `model` while it holds nothing: running it would
    // give silence and change nothing.
    bool restsOn (int model, const float* samples, int numSamples) const noexcept;
    struct SideBySide;
    template <typename Cascade> void updateCoefficients (Cascade& cascade, ModelInputs& inputs, float sampleRate);
    template <typename Cascade> void filterMidSide (Cascade& cascade, float* samples, int numSamples) const;
    template <typename Cascade>
    void auditionMidSide (Cascade& cascade, float* samples, int numSamples, int band, std::size_t set) const;
    void applyOutputGain (juce::AudioBuffer<float>& buffer);
    void warn (const juce::String& title, const juce::String& message) const;

    // Keeps a copy of one parameter's value, in its own units, next to the others: the audio thread
    // then reads all of them from a few cache lines instead of one scattered object each.
    class ValueMirror : public juce::AudioProcessorParameter::Listener
    {
    public:
        // Every change of the value is counted in `changes`.
        void
        attach (juce::RangedAudioParameter* parameter, float initial, std::atomic<std::uint32_t>& changes) noexcept;
        void detach() noexcept;
        float get() const noexcept { return value.load (std::memory_order_relaxed); }

    private:
        void parameterValueChanged (int, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        juce::RangedAudioParameter* source = nullptr;
        std::atomic<std::uint32_t>* changes = nullptr;
        std::atomic<float> value{0.0f};
    };

    juce::AudioProcessorValueTreeState* state;
    AnalogEQ::AlertNotifier* notifier;
    std::array<Parameter, numParameters> records{};
    std::array<ValueMirror, numParameters> values;
    // Changes of any value above so far: while it stands still, so do the coefficients.
    std::atomic<std::uint32_t> parameterChanges{0};
    // The values and their count of changes read: these, or a leader's.
    const std::array<ValueMirror, numParameters>* mirrored = &values;
    const std::atomic<std::uint32_t>* mirroredChanges = &parameterChanges;
    // Used when a parameter is missing or its value is not finite.
    std::array<float, numParameters> defaults{};
    juce::CriticalSection stateLock;

    Svf svf{};
    Skf skf{};
    Bqd biquad{};
    std::array<ModelInputs, 3> lastInputs{};
    int model = 0;
    int currentProgram = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogEqAudioProcessor)
};

extern template class AnalogEqAudioProcessor<8, 1>;
