/*
 * Runs an equaliser of NumBands bands on one channel with a choice of three filter models.
 * Parameter changes land in mirrors and raise a counter; a block compares that counter, refreshes
 * the band records and coefficients if it moved, filters, and ends with the output gain ramp. A
 * leader creates the parameters in the tree state, and followers read its mirrors, so it must
 * outlive them. processBlock handles one EQ, while processChannels takes many and gathers the
 * plain cases into groups that are filtered side by side.
 */
#include "AnalogEQPluginProcessor.h"

#include "EqParameterText.h"
#include "EqStateSanitiser.h"
#include "Side_by_side.h"
#include "XmlNestingGuard.h"
#include "zk_utils/Value_tree_xml.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace
{
// In Hz, one for each band from the lowest up.
const float defaultFrequencies[] = {30.0f, 100.0f, 200.0f, 1000.0f, 2500.0f, 5000.0f, 10000.0f, 18000.0f};

using TextFromValue = std::function<juce::String (float)>;
using ValueFromText = std::function<float (const juce::String&)>;

// Creates one parameter in the tree state and returns what the state gives back. An empty text
// function leaves the framework's own text in place; the maximum length the framework passes along
// is dropped, as the text functions here take the value alone.
juce::RangedAudioParameter* createAndAddParameter (juce::AudioProcessorValueTreeState* state,
                                                   const juce::String& id,
                                                   const juce::String& name,
                                                   const juce::String& label,
                                                   juce::NormalisableRange<float> range,
                                                   float defaultValue,
                                                   TextFromValue valueToText,
                                                   ValueFromText textToValue,
                                                   bool isMetaParameter = false)
{
    auto attributes =
        juce::AudioProcessorValueTreeStateParameterAttributes().withLabel (label).withMeta (isMetaParameter);
    if (valueToText)
        attributes =
            attributes.withStringFromValueFunction ([valueToText] (float value, int) { return valueToText (value); });
    if (textToValue)
        attributes = attributes.withValueFromStringFunction (textToValue);

    return state->createAndAddParameter (std::make_unique<juce::AudioProcessorValueTreeState::Parameter> (
        juce::ParameterID{id}, name, range, defaultValue, attributes));
}

// The skew that puts the centre value at mid-travel.
juce::NormalisableRange<float> centredRange (float minimum, float maximum, float centre)
{
    // The range maps a value to its linear proportion raised to the skew, so the skew must solve
    // proportion ^ skew = 0.5. For 30 to 22000 with the centre at 800 the proportion is 770 /
    // 21970 = 0.035 and the skew about 0.207; for -15 to 15 around 0 it is 0.5 and the skew 1. The
    // centre must lie strictly inside the range: at the maximum the divisor would be log 1 = 0.
    const float skew = static_cast<float> (std::log (0.5) / std::log ((centre - minimum) / (maximum - minimum)));
    return {minimum, maximum, 0.0f, skew, false};
}

// A skewed range whose centre value sits at mid-travel; values in dB unless other texts are given.
juce::RangedAudioParameter* createAndAddDecibelsParameter (juce::AudioProcessorValueTreeState* state,
                                                           const juce::String& id,
                                                           const juce::String& name,
                                                           const juce::String& label,
                                                           float defaultValue,
                                                           float minimum,
                                                           float maximum,
                                                           float centre,
                                                           TextFromValue valueToText,
                                                           ValueFromText textToValue)
{
    if (!valueToText)
        valueToText = AnalogEQ::ParameterText::decibelText;
    if (!textToValue)
        textToValue = AnalogEQ::ParameterText::decibelFromText;

    return createAndAddParameter (
        state, id, name, label, centredRange (minimum, maximum, centre), defaultValue, valueToText, textToValue);
}

// Truncates toward zero, so 1.9 gives 1. The callers pass values from read(), which are finite and
// in range, as the cast needs.
int integerPart (float value) noexcept
{
    return static_cast<int> (value);
}

float decibelsToGain (float decibels) noexcept
{
    // -100 dB and below count as silence and give exactly 0. Above that, 20 dB gives 10, 0 dB
    // gives 1 and -6 dB about 0.501.
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

// Whole numbers from 0 up to and including the maximum, so a choice of eight takes 7.
juce::NormalisableRange<float> steps (float maximum)
{
    return {0.0f, maximum, 1.0f, 1.0f};
}
} // namespace

template <std::size_t NumBands, std::size_t NumChannelSets>
AnalogEqAudioProcessor<NumBands, NumChannelSets>::AnalogEqAudioProcessor (juce::AudioProcessorValueTreeState& s,
                                                                          AnalogEQ::AlertNotifier* alertNotifier)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      state (&s), notifier (alertNotifier)
{
    // The state must be built on this processor: the parameters are then added to this processor's
    // own list, from which sanitiseState takes them.
    jassert (&s.processor == this);
    createParameters();
}

// A follower creates no parameters and attaches no mirrors. It copies the leader's records and
// defaults and points at the leader's mirrors and change counter, so the leader must be fully
// built before it and stay alive longer. Filter states and the inputs of the last coefficients are
// not taken over.
template <std::size_t NumBands, std::size_t NumChannelSets>
AnalogEqAudioProcessor<NumBands, NumChannelSets>::AnalogEqAudioProcessor (Following,
                                                                          const AnalogEqAudioProcessor& leader)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      state (leader.state), notifier (leader.notifier), records (leader.records), mirrored (&leader.values),
      mirroredChanges (&leader.parameterChanges), defaults (leader.defaults)
{
    // The snapshot starts from the values as they are now, as the output gain's first ramp does.
    for (std::size_t index = 0; index < numParameters; ++index)
        records[index].value = read (index);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
AnalogEqAudioProcessor<NumBands, NumChannelSets>::~AnalogEqAudioProcessor()
{
    // The base class owns the parameters and is destroyed after this body, so the listeners can
    // still be removed here. Left registered, a parameter would keep a pointer to a mirror that is
    // gone.
    for (auto& mirror : values)
        mirror.detach();
}

// Starts the mirror at the initial value and follows the parameter from then on; with null it
// stays at that value. The callback uses the value, the counter and the source, so all three are
// set before the listener is added, after which a change may come from another thread.
template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::ValueMirror::attach (
    juce::RangedAudioParameter* parameter, float initial, std::atomic<std::uint32_t>& changes_) noexcept
{
    value.store (initial);
    changes = &changes_;
    changes->fetch_add (1, std::memory_order_release);
    source = parameter;
    if (source != nullptr)
        source->addListener (this);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::ValueMirror::detach() noexcept
{
    if (source != nullptr)
        source->removeListener (this);
    source = nullptr;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::ValueMirror::parameterValueChanged (int, float newValue)
{
    // The parameter reports its value as 0 to 1; the mirror holds it in real units such as Hz or
    // dB.
    value.store (source->convertFrom0to1 (newValue), std::memory_order_relaxed);
    // Raised after the value is stored. The release pairs with the acquire in updateCoefficients,
    // so a reader that sees the new count also sees this value or a later one.
    changes->fetch_add (1, std::memory_order_release);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
juce::String AnalogEqAudioProcessor<NumBands, NumChannelSets>::bandSuffix (std::size_t band, std::size_t set)
{
    // Band 3 of set 0 gives "30". The suffix is part of the parameter IDs, by which stored states
    // find their values, so its form has to stay. It tells the bands and sets apart as long as the
    // set has one digit.
    return juce::String ((int)band) + juce::String ((int)set);
}

// Creates the parameters one by one and hands each to record() with the range and default it was
// meant to have, in case the tree state refuses it. The IDs are the keys of stored states; a
// renamed one no longer finds its old value.
template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::createParameters()
{
    namespace text = AnalogEQ::ParameterText;

    std::array<float, std::size (defaultFrequencies)> frequencies{};
    std::copy (std::begin (defaultFrequencies), std::end (defaultFrequencies), frequencies.begin());
    std::sort (frequencies.begin(), frequencies.end());

    // These ranges serve record() as a fallback and must match the ones the parameters are created
    // with below.
    const auto frequencyRange = centredRange (30.0f, 22000.0f, 800.0f);
    const auto decibelRange = centredRange (-15.0f, 15.0f, 0.0f);
    const juce::NormalisableRange<float> unitRange (0.0f, 1.0f);

    for (std::size_t band = 0; band < NumBands; ++band)
    {
        for (std::size_t set = 0; set < NumChannelSets; ++set)
        {
            const auto suffix = bandSuffix (band, set);
            // The outer bands are shelves and those between are bells: of eight bands, 0 is the
            // low shelf, 7 the high shelf and 1 to 6 are bells. Band 0 is tested first, so an EQ
            // of a single band gets the low shelf.
            const float defaultType = band == 0              ? float (AnalogEQ::LowShelf)
                                      : band == NumBands - 1 ? float (AnalogEQ::HighShelf)
                                                             : float (AnalogEQ::Bell);
            // Eight bands have an entry each; a ninth would share the last one, 18000 Hz.
            const float defaultFrequency = frequencies[std::min (band, frequencies.size() - 1)];

            const auto typeId = "EQ Type " + suffix;
            record (typeIndex (band, set),
                    createAndAddParameter (
                        state, typeId, typeId, typeId, steps (7.0f), defaultType, text::typeText, text::typeFromText),
                    steps (7.0f),
                    defaultType);

            const auto frequencyId = "EQ Frequency Band " + suffix;
            record (frequencyIndex (band, set),
                    createAndAddDecibelsParameter (state,
                                                   frequencyId,
                                                   frequencyId,
                                                   "Hz",
                                                   defaultFrequency,
                                                   30.0f,
                                                   22000.0f,
                                                   800.0f,
                                                   text::frequencyText,
                                                   text::leadingNumber),
                    frequencyRange,
                    defaultFrequency);

            const auto qId = "EQ Q Band " + suffix;
            record (qIndex (band, set),
                    createAndAddParameter (state, qId, qId, {}, unitRange, 0.5f, text::qText, text::leadingNumber),
                    unitRange,
                    0.5f);

            const auto gainId = "EQ Gain Band " + suffix;
            record (gainIndex (band, set),
                    createAndAddDecibelsParameter (state, gainId, gainId, "dB", 0.0f, -15.0f, 15.0f, 0.0f, {}, {}),
                    decibelRange,
                    0.0f);
        }
    }

    // The one parameter here marked as meta, which tells a host that it may change others.
    record (auditionIndex,
            createAndAddParameter (state,
                                   "EQ Audition",
                                   "EQ Audition",
                                   "EQ Audition",
                                   steps (1.0f),
                                   0.0f,
                                   text::auditionText,
                                   text::auditionFromText,
                                   true),
            steps (1.0f),
            0.0f);
    // The default 8 is one past the last band of an eight-band EQ, and filter() takes it as no
    // band: switching the audition on does nothing until a band from 0 to 7 is chosen.
    record (auditionBandIndex,
            createAndAddParameter (state, "auditionIndex", "auditionIndex", {}, steps (8.0f), 8.0f, {}, {}),
            steps (8.0f),
            8.0f);
    record (modeIndex,
            createAndAddParameter (
                state, "EQ Mode", "EQ Mode", "EQ Mode", steps (2.0f), 0.0f, text::modeText, text::modeFromText),
            steps (2.0f),
            0.0f);
    record (
        editIndex,
        createAndAddParameter (state, "EQ Edit", "EQ Edit", {}, steps (1.0f), 0.0f, text::editText, text::editFromText),
        steps (1.0f),
        0.0f);
    // The gain after the filters. Its record also holds where the next block's gain ramp starts.
    record (postIndex,
            createAndAddDecibelsParameter (state, "post", "post", "dB", 0.0f, -15.0f, 15.0f, 0.0f, {}, {}),
            decibelRange,
            0.0f);
    // 0, 1 and 2 choose svf, skf and biquad in beginBlock; the default is the last.
    record (modelIndex,
            createAndAddParameter (
                state, "EQ Model", "EQ Model", "EQ Model", steps (2.0f), 2.0f, text::modelText, text::modelFromText),
            steps (2.0f),
            2.0f);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::record (std::size_t index,
                                                               juce::RangedAudioParameter* parameter,
                                                               juce::NormalisableRange<float> intended,
                                                               float defaultValue)
{
    // A tree state that already holds these IDs refuses them; the EQ then runs on defaults.
    jassert (parameter != nullptr);
    // The index is the shared key of the records, the defaults and the mirrors, so the three are
    // filled together.
    auto& entry = records[index];
    defaults[index] = defaultValue;
    entry.parameter = parameter;
    if (parameter == nullptr)
    {
        entry.range = intended;
        entry.value = defaultValue;
        // Without a source the mirror never changes, and read() goes on giving the default.
        values[index].attach (nullptr, defaultValue, parameterChanges);
        return;
    }
    // The range comes from the state, as the parameter was really registered, and turns the
    // parameter's 0 to 1 into real units. Record and mirror thus start from the same value.
    entry.range = state->getParameterRange (parameter->paramID);
    entry.value = entry.range.convertFrom0to1 (parameter->getValue());
    values[index].attach (parameter, entry.value, parameterChanges);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
float AnalogEqAudioProcessor<NumBands, NumChannelSets>::read (std::size_t index) const noexcept
{
    const auto& entry = records[index];
    // In a follower this is the leader's mirror, while the range and the default are the EQ's own
    // copies.
    const float value = (*mirrored)[index].get();

    // Whatever reached the parameter, the filters only ever see finite values within range.
    if (!std::isfinite (value))
        return defaults[index];
    // Works only after the test above: both comparisons of a clamp are false for NaN, which would
    // pass unchanged.
    return std::clamp (value, entry.range.start, entry.range.end);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
bool AnalogEqAudioProcessor<NumBands, NumChannelSets>::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // One channel in and one out, as the mid/side paths and the finite check look at channel 0
    // alone.
    return layouts.getMainInputChannels() == 1 && layouts.getMainOutputChannels() == 1;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::processBlock (juce::AudioBuffer<float>& buffer,
                                                                     juce::MidiBuffer&)
{
    // Decaying filter states run down into denormals, which many processors handle far more
    // slowly.
    juce::ScopedNoDenormals noDenormals;

    clearUnusedOutputs (buffer);
    // With deferPlain off the filtering is complete on return, and the result is -1 in each case.
    beginBlock (buffer, false);

    // The band records and "post" now hold this block's values, the snapshot the editor reads.
    applyOutputGain (buffer);
}

// Brings the coefficients up to date and filters the block, or leaves a plain run to the caller. A
// result of 0 to 2 names the model to run and comes only with deferPlain on; the caller then owes
// the tick, the finite check and the output gain. With -1 only the output gain is left to do.
template <std::size_t NumBands, std::size_t NumChannelSets>
int AnalogEqAudioProcessor<NumBands, NumChannelSets>::beginBlock (juce::AudioBuffer<float>& buffer, bool deferPlain)
{
    const float sampleRate = static_cast<float> (getSampleRate());
    const int mode = integerPart (read (modeIndex));
    model = integerPart (read (modelIndex));

    if (buffer.getNumChannels() == 0)
        return -1;
    // Each model has its own state and its own record of last inputs. After a switch the chosen
    // one therefore finds that its inputs are out of date and catches up on the changes it missed.
    switch (model)
    {
    case 0:
        return filter (svf, lastInputs[0], buffer, mode, sampleRate, deferPlain) ? 0 : -1;
    case 1:
        return filter (skf, lastInputs[1], buffer, mode, sampleRate, deferPlain) ? 1 : -1;
    default:
        return filter (biquad, lastInputs[2], buffer, mode, sampleRate, deferPlain) ? 2 : -1;
    }
}

// The EQs waiting for a side-by-side run, per filter model.
template <std::size_t NumBands, std::size_t NumChannelSets>
struct AnalogEqAudioProcessor<NumBands, NumChannelSets>::SideBySide
{
    // Filled from the front: eqs[k] works on channels[k], and entries from count on are not used.
    struct Group
    {
        std::array<AnalogEqAudioProcessor*, zk::lanes::max_width> eqs{};
        std::array<float*, zk::lanes::max_width> channels{};
        int count = 0;
    };

    std::array<Group, 3> groups{};
    bool wide = zk::lanes::use_avx2();
    // The number of EQs that fills a group. It may not exceed max_width, the size of the group's
    // arrays.
    int width = wide ? 8 : 4;
    int numSamples = 0;

    // Filters a group in one go and then finishes its EQs one at a time. The member pointer picks
    // the same model out of each EQ, so the tick gets cascades of one type.
    template <typename Cascade> void run (Group& g, Cascade AnalogEqAudioProcessor::*member) noexcept
    {
        std::array<Cascade*, zk::lanes::max_width> cascades{};
        for (int k = 0; k < g.count; ++k)
            cascades[(std::size_t)k] = &(g.eqs[(std::size_t)k]->*member);
        if (wide)
            AnalogEQ::tick_side_by_side_avx2 (cascades.data(), g.channels.data(), g.count, numSamples);
        else
            AnalogEQ::tick_side_by_side_baseline (cascades.data(), g.channels.data(), g.count, numSamples);
        for (int k = 0; k < g.count; ++k)
        {
            auto* eq = g.eqs[(std::size_t)k];
            // The check comes before the gain, as in processBlock: a block gone bad is replaced by
            // silence first.
            eq->keepFinite (*cascades[(std::size_t)k], g.channels[(std::size_t)k], numSamples);
            // A one-channel view of the caller's samples, made without a copy, so the gain works
            // in place.
            juce::AudioBuffer<float> one (g.channels.data() + k, 1, numSamples);
            eq->applyOutputGain (one);
        }
        // Makes room for the next EQs; the old pointers now lie beyond the count.
        g.count = 0;
    }

    // Runs what has gathered for one model, which may be fewer EQs than the width.
    void flush (int model) noexcept
    {
        auto& g = groups[(std::size_t)model];
        if (g.count == 0)
            return;
        switch (model)
        {
        case 0:
            return run (g, &AnalogEqAudioProcessor::svf);
        case 1:
            return run (g, &AnalogEqAudioProcessor::skf);
        default:
            return run (g, &AnalogEqAudioProcessor::biquad);
        }
    }
};

// Filters count EQs in place, each on its own channel. A group runs as soon as it is full and the
// rest run at the end: ten plain EQs of one model at a width of 4 run as 4, 4 and 2. As runs are
// put off, no EQ or channel may be given twice in a call; the second entry would be prepared
// before the first had run.
template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::processChannels (AnalogEqAudioProcessor* const* eqs,
                                                                        float* const* channels,
                                                                        std::size_t count,
                                                                        int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    SideBySide pending;
    pending.numSamples = numSamples;
    for (std::size_t i = 0; i < count; ++i)
    {
        auto* eq = eqs[i];
        juce::AudioBuffer<float> one (channels + i, 1, numSamples);
        eq->clearUnusedOutputs (one);
        // Called for each EQ even if it will rest, since this is where its coefficients and band
        // records are refreshed.
        const int model = eq->beginBlock (one, true);
        if (model < 0)
        {
            // Already filtered in full, as audition and mid/side are, or without samples; only the
            // gain is left.
            eq->applyOutputGain (one);
            continue;
        }
        // Outputs no source reaches are silent most of the time: their filters settle and rest.
        if (eq->restsOn (model, channels[i], numSamples))
        {
            // The gain changes nothing in a block of zeros, but the call moves the start of the
            // next ramp along with the parameter. Without it the first block with sound would ramp
            // from an old value.
            eq->applyOutputGain (one);
            continue;
        }
        auto& g = pending.groups[(std::size_t)model];
        g.eqs[(std::size_t)g.count] = eq;
        g.channels[(std::size_t)g.count] = channels[i];
        // The flush sets the count back to 0, so the next index stays below the width.
        if (++g.count == pending.width)
            pending.flush (model);
    }
    // The groups still partly filled; empty ones return at once.
    for (int model = 0; model < 3; ++model)
        pending.flush (model);
}

// True if the chosen model's main state and the whole block are zero; the buffer then already
// holds the result and the filters need not run.
template <std::size_t NumBands, std::size_t NumChannelSets>
bool AnalogEqAudioProcessor<NumBands, NumChannelSets>::restsOn (int chosen,
                                                                const float* samples,
                                                                int numSamples) const noexcept
{
    // The state first: a channel with sound has a state, and so is told apart at once.
    const bool empty = chosen == 0   ? svf.model.main_state_is_zero()
                       : chosen == 1 ? skf.model.main_state_is_zero()
                                     : biquad.model.main_state_is_zero();
    if (!empty)
        return false;
    // Without an early exit the loop runs vectorised; the sign bit is shifted out, as -0 is silence too.
    std::uint32_t bits = 0;
    // Any bit left over from any sample makes the result non-zero: even the smallest denormal,
    // 0x00000001, becomes 2 and counts as sound, while -0, 0x80000000, becomes 0.
    for (int i = 0; i < numSamples; ++i)
        bits |= std::bit_cast<std::uint32_t> (samples[i]) << 1;
    return bits == 0;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::clearUnusedOutputs (juce::AudioBuffer<float>& buffer) const
{
    // Bounded by the buffer too, as processChannels passes buffers of one channel whatever the bus
    // layout says.
    const int last = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = getTotalNumInputChannels(); channel < last; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

// Filters the block with one model along one of four paths, from audition on or off and mid/side
// on or off. Only the path with both off can be left to the caller, which the result true says; on
// the others deferPlain has no effect.
template <std::size_t NumBands, std::size_t NumChannelSets>
template <typename Cascade>
bool AnalogEqAudioProcessor<NumBands, NumChannelSets>::filter (Cascade& cascade,
                                                               ModelInputs& inputs,
                                                               juce::AudioBuffer<float>& buffer,
                                                               int mode,
                                                               float sampleRate,
                                                               bool deferPlain)
{
    // Comes before the return for an empty block, so the records and coefficients follow the
    // parameters even then.
    updateCoefficients (cascade, inputs, sampleRate);

    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return false;

    const int auditionBand = integerPart (read (auditionBandIndex));
    // Needs both the switch and an existing band; the number is later used to address a band in
    // the cascade.
    const bool audition = read (auditionIndex) != 0.0f && auditionBand != int (NumBands) && auditionBand >= 0 &&
                          auditionBand < int (NumBands);
    const bool midSide = mode >= 2 || mode < 0;
    // Mode 0 fixes the set at 0; in the other modes the edit parameter chooses it, held to the
    // sets that exist. With one set, an edit value of 1 becomes min (1, 0) = 0. The value from
    // read() is not negative, which the unsigned cast relies on.
    const std::size_t set = mode == 0 ? 0 : std::min (std::size_t (integerPart (read (editIndex))), NumChannelSets - 1);
    float* samples = buffer.getWritePointer (0);

    if (!audition && !midSide)
    {
        if (deferPlain)
            return true;
        cascade.tick (buffer.getArrayOfWritePointers(), numSamples);
    }
    else if (!audition)
        filterMidSide (cascade, samples, numSamples);
    else if (!midSide)
        cascade.tick_audition (buffer.getArrayOfWritePointers(), numSamples, auditionBand, int (set));
    else
        auditionMidSide (cascade, samples, numSamples, auditionBand, set);

    // The deferred run never gets here, so SideBySide::run makes the same check.
    keepFinite (cascade, samples, numSamples);
    return false;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
template <typename Cascade>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::keepFinite (Cascade& cascade,
                                                                   float* samples,
                                                                   int numSamples) noexcept
{
    // A state gone non-finite (bad input upstream) would keep the band silent or NaN for good.
    if (!cascade.model.state_is_finite())
    {
        // The state alone is not enough: the samples were written from it and may hold NaN too, so
        // the whole block becomes silence. The next block starts from the fresh state.
        cascade.model.reset_state();
        std::fill (samples, samples + numSamples, 0.0f);
    }
}

// Saves work in two stages. An unmoved counter and the same sample rate skip the whole pass;
// otherwise the bands are read again and only those whose inputs differ get new coefficients. A
// gain change on band 3 thus reads all the bands but sets one.
template <std::size_t NumBands, std::size_t NumChannelSets>
template <typename Cascade>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::updateCoefficients (Cascade& cascade,
                                                                           ModelInputs& inputs,
                                                                           float sampleRate)
{
    // Without a parameter change since the last block every band reads as it did, and the
    // band records still hold this block's snapshot.
    const auto changes = mirroredChanges->load (std::memory_order_acquire);
    if (changes == inputs.changes && sampleRate == inputs.sampleRate)
        return;
    // The count was loaded before the values are read below. A change that comes in between raises
    // the counter past the stored count, so the next block makes another pass and nothing is lost.
    inputs.changes = changes;
    inputs.sampleRate = sampleRate;

    for (std::size_t band = 0; band < NumBands; ++band)
    {
        // What is read here is also this block's snapshot of the band.
        auto& type = records[typeIndex (band)].value;
        auto& frequency = records[frequencyIndex (band)].value;
        auto& q = records[qIndex (band)].value;
        auto& gain = records[gainIndex (band)].value;
        // Read once into the record and used from there, so the snapshot and the coefficients
        // agree even if a mirror changes meanwhile.
        frequency = read (frequencyIndex (band));
        q = read (qIndex (band));
        type = read (typeIndex (band));
        gain = read (gainIndex (band));

        BandInputs current;
        current.frequency = frequency;
        current.q = q;
        // Compared as a whole number, the form in which the model takes it.
        current.type = integerPart (type);
        current.gainDb = gain;
        current.sampleRate = sampleRate;

        // Unchanged inputs give the same coefficients; only a change is worth the sines.
        if (current == inputs.bands[band])
            continue;
        // Belongs to this one model, like the cascade it is passed in with, so the comparison
        // holds against what this model was last given.
        inputs.bands[band] = current;
        cascade.model.set (int (band),
                           0,
                           static_cast<AnalogEQ::Type> (current.type),
                           current.frequency,
                           sampleRate,
                           current.q,
                           current.gainDb);
    }
}

template <std::size_t NumBands, std::size_t NumChannelSets>
template <typename Cascade>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::filterMidSide (Cascade& cascade,
                                                                      float* samples,
                                                                      int numSamples) const
{
    // The one channel is the left of a pair whose right is silent: the mid runs through the bands,
    // the side is added back unfiltered. Chunks keep the mid on the stack.
    constexpr int chunk = 64;
    std::array<float, chunk> mid;
    float* channels[] = {mid.data()};
    // The cascade keeps its state from one chunk to the next, so the cuts leave no trace in the
    // sound: 130 samples run as 64, 64 and 2.
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int length = std::min (chunk, numSamples - start);
        for (int i = 0; i < length; ++i)
            mid[(std::size_t)i] = (samples[start + i] + 0.0f) * 0.5f;
        cascade.tick (channels, length);
        // The left is mid plus side. A sample of 0.8 gives a mid and a side of 0.4 each; if the
        // bands leave the mid alone, the sum is 0.8 again. The side can still be taken from the
        // input here, as the tick wrote only to the mid's own array.
        for (int i = 0; i < length; ++i)
            samples[start + i] = mid[(std::size_t)i] + samples[start + i] * 0.5f;
    }
}

template <std::size_t NumBands, std::size_t NumChannelSets>
template <typename Cascade>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::auditionMidSide (
    Cascade& cascade, float* samples, int numSamples, int band, std::size_t set) const
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = samples[i] * 0.5f;
        // With a silent right channel, (left + 0) / 2 and (left - 0) / 2 are the same.
        const float side = mid;
        const float signal = set == 0 ? mid : side;
        // Main and reference get the same sample, and only their difference is heard. Both advance
        // once a sample, so neither call can be left out or repeated.
        samples[i] = cascade.process_main (signal) - cascade.process_reference (signal, band);
    }
}

// Takes the gain from the last block's value to the present one in a straight ramp. From 0 to 6 dB
// the factor goes from 1 to about 1.995, and the next block starts there, so there is no step. It
// is called once a block; a second call would apply the gain twice.
template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::applyOutputGain (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    // The ramp starts from the value taken at the end of the previous block.
    const float startGain = decibelsToGain (records[postIndex].value);
    // Updated before the return for an empty block, so the record follows the parameter there as
    // well.
    records[postIndex].value = read (postIndex);
    const float endGain = decibelsToGain (records[postIndex].value);
    if (numSamples == 0)
        return;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.applyGainRamp (channel, 0, numSamples, startGain, endGain);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
int AnalogEqAudioProcessor<NumBands, NumChannelSets>::getNumPrograms()
{
    // The EQ has no programs, and none of the program calls is expected: a debug build stops here.
    // A release build still answers with one, as hosts may not cope with none.
    jassertfalse;
    return 1;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
int AnalogEqAudioProcessor<NumBands, NumChannelSets>::getCurrentProgram()
{
    jassertfalse;
    return currentProgram;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::setCurrentProgram (int)
{
    jassertfalse;
}

template <std::size_t NumBands, std::size_t NumChannelSets>
const juce::String AnalogEqAudioProcessor<NumBands, NumChannelSets>::getProgramName (int)
{
    jassertfalse;
    return {};
}

// Writes the parameter state as XML text in UTF-8. No terminating null is written, so a reader has
// to go by the size of the block; if no XML can be made, the block is left empty.
template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::getStateInformation (juce::MemoryBlock& destData)
{
    // Keeps setStateInformation from replacing the state while it is being copied.
    const juce::ScopedLock lock (stateLock);
    destData.reset();
    if (const auto xml = state->copyState().createXml())
    {
        const auto text = xml->toString();
        destData.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

// Takes the text that getStateInformation writes. Missing or empty data is passed over in silence,
// while text that is refused or does not parse gives a warning; in both cases the current state
// stays as it is.
template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // An EQ state is two levels deep; far deeper nesting, and anything the parser cannot be
    // trusted with, is refused before it runs.
    constexpr int deepestNesting = 64;
    // A view with an explicit length, as the data need not end in a null. The check reads these
    // bytes before a string is made of them.
    const std::string_view bytes (static_cast<const char*> (data), (std::size_t)sizeInBytes);
    const auto xml = AnalogEQ::storedXmlIsSafeToParse (bytes, deepestNesting)
                         ? juce::XmlDocument::parse (juce::String::fromUTF8 (bytes.data(), sizeInBytes))
                         : nullptr;
    if (xml == nullptr)
    {
        warn (TRANS ("Failed to load state"), TRANS ("The given data does not appear to be valid XML."));
        return;
    }

    // Taken only now, as parsing and the warning touch none of the shared state and would hold up
    // a save.
    const juce::ScopedLock lock (stateLock);
    auto tree = zk::valueTreeFromXml (*xml);
    // Has to come before replaceState, which hands the values to the parameters, from where the
    // mirrors take them.
    sanitiseState (tree);
    state->replaceState (tree);
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::sanitiseState (juce::ValueTree& tree) const
{
    AnalogEQ::sanitiseState (tree, getParameters());
}

template <std::size_t NumBands, std::size_t NumChannelSets>
void AnalogEqAudioProcessor<NumBands, NumChannelSets>::warn (const juce::String& title,
                                                             const juce::String& message) const
{
    // The notifier is optional; without one the warning goes to the log and is not lost.
    if (notifier != nullptr)
        notifier->show_warning (title, message);
    else
        juce::Logger::writeToLog (title + ": " + message);
}

// The template's members are defined here and not in the header, so another number of bands or
// sets needs a line of its own here to link.
template class AnalogEqAudioProcessor<8, 1>;
