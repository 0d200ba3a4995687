/*
 * Pins down what a host and saved sessions see of the EQ: the ids, order, ranges and defaults of
 * its parameters, and the texts they show and accept. A hand-written table is compared with the
 * created parameters by position, while value and text pairs drive the conversions in both
 * directions. The remaining tests cover the indexed parameter records, the processor's answers
 * about itself, and an EQ built over a tree state that is already in use. Each test builds its own
 * EQ, so no setting leaks from one to another.
 */
#include "Eq_fixture.h"

#include "AnalogEQ/Source/DSP/EqParameterText.h"

#include <gtest/gtest.h>

namespace
{
using namespace eq_test;

// Range and default are in the parameter's own units, not in positions from 0 to 1. An interval of
// 0 means a continuous range, and 1 means whole steps.
struct Parameter_row
{
    juce::String id;
    juce::String label;
    float start, end, interval, skew, default_value;
};

// The rows must stand in creation order, because the test matches them by index: four for each
// band, then the six that belong to the whole EQ.
std::vector<Parameter_row> parameter_table()
{
    const float frequencies[] = {30, 100, 200, 1000, 2500, 5000, 10000, 18000};
    std::vector<Parameter_row> rows;
    for (int band = 0; band < 8; ++band)
    {
        // The band number is followed by a fixed zero, so band 3 has the suffix "30" and band 0
        // has "00".
        const auto suffix = juce::String (band) + "0";
        // The outer bands start as shelves, 6 (low) at the bottom and 7 (high) at the top, and
        // those between as bells, 5.
        const float type = band == 0 ? 6.0f : band == 7 ? 7.0f : 5.0f;
        rows.push_back ({"EQ Type " + suffix, "EQ Type " + suffix, 0, 7, 1, 1, type});
        // A skew below 1 gives low frequencies more of the travel: position 0.5 falls near 800 Hz,
        // where an even range would put 11015 Hz.
        rows.push_back ({"EQ Frequency Band " + suffix, "Hz", 30, 22000, 0, 0.20684522f, frequencies[band]});
        rows.push_back ({"EQ Q Band " + suffix, "", 0, 1, 0, 1, 0.5f});
        rows.push_back ({"EQ Gain Band " + suffix, "dB", -15, 15, 0, 1, 0});
    }
    rows.push_back ({"EQ Audition", "EQ Audition", 0, 1, 1, 1, 0});
    // Bands are numbered 0 to 7, so the default of 8 stands for no band.
    rows.push_back ({"auditionIndex", "", 0, 8, 1, 1, 8});
    rows.push_back ({"EQ Mode", "EQ Mode", 0, 2, 1, 1, 0});
    rows.push_back ({"EQ Edit", "", 0, 1, 1, 1, 0});
    rows.push_back ({"post", "dB", -15, 15, 0, 1, 0});
    rows.push_back ({"EQ Model", "EQ Model", 0, 2, 1, 1, 2});
    return rows;
}

TEST (Eq_parameters, are_created_in_order_with_their_ranges_labels_and_defaults)
{
    Eq_instance eq;
    const auto rows = parameter_table();
    const auto& created = eq.processor.getParameters();
    // Eight bands of four parameters and six shared ones make 38. Both sizes are asserted before
    // the loop, which uses one index for both lists.
    ASSERT_EQ (created.size(), 38);
    ASSERT_EQ (rows.size(), 38u);
    for (int i = 0; i < created.size(); ++i)
    {
        const auto& row = rows[(size_t)i];
        // The range and the id belong to the ranged parameter class, not to the base class the
        // processor lists, hence the cast; a null result ends the test before it is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (created[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.id.toStdString());
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.id);
        EXPECT_EQ (parameter->getLabel(), row.label);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The value comes back from a position between 0 and 1, which costs some precision, so the
        // tolerance grows with the default: 18 Hz at 18000 Hz, but 0.001 for a gain of 0.
        EXPECT_NEAR (eq.get (row.id), row.default_value, 1e-3f * std::max (1.0f, row.default_value));
        // Hosts are told that a meta parameter may change other parameters; the audition switch
        // must be the one that says so.
        EXPECT_EQ (parameter->isMetaParameter(), row.id == "EQ Audition");
    }
}

// Looks records up through the index helpers and checks the id found there, so a helper that no
// longer matches the storage order fails here.
TEST (Eq_parameters, records_follow_storage_order)
{
    Eq_instance eq;
    EXPECT_EQ (eq.processor.getParameterRecord (Eq::typeIndex (0)).parameter->paramID, "EQ Type 00");
    EXPECT_EQ (eq.processor.getParameterRecord (Eq::frequencyIndex (7)).parameter->paramID, "EQ Frequency Band 70");
    EXPECT_EQ (eq.processor.getParameterRecord (Eq::qIndex (3)).parameter->paramID, "EQ Q Band 30");
    EXPECT_EQ (eq.processor.getParameterRecord (Eq::gainIndex (1)).parameter->paramID, "EQ Gain Band 10");
    EXPECT_EQ (eq.processor.getParameterRecord (Eq::modelIndex).parameter->paramID, "EQ Model");
    // No block has run yet, so the records must hold the defaults from construction on, in Hz and
    // not as a position from 0 to 1.
    EXPECT_FLOAT_EQ (eq.processor.getParameterRecord (Eq::frequencyIndex (7)).value, 18000.0f);
    EXPECT_FLOAT_EQ (eq.processor.getParameterRecord (Eq::auditionBandIndex).value, 8.0f);
}

// Serves both directions: the display tests turn the value into the text, the parsing tests turn
// the text into the value.
struct Text_case
{
    juce::String id;
    float value;
    juce::String text;
};

class Eq_parameter_texts : public ::testing::TestWithParam<Text_case>
{
};

TEST_P (Eq_parameter_texts, show_the_value)
{
    Eq_instance eq;
    const auto& c = GetParam();
    auto* parameter = eq.parameters->getParameter (c.id);
    // The value passes through its 0 to 1 position first, so 1000 Hz must survive that conversion
    // and still print without decimals. The limit of 100 characters leaves these texts uncut.
    EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 100), c.text);
}

// Covers each choice of the listed parameters and both ends of the continuous frequency range.
// Gains carry their sign even at zero, as in "+0.00 dB".
INSTANTIATE_TEST_SUITE_P (Eq_parameters,
                          Eq_parameter_texts,
                          ::testing::Values (Text_case{"EQ Type 00", 0, "Low Pass"},
                                             Text_case{"EQ Type 00", 1, "Band Pass"},
                                             Text_case{"EQ Type 10", 2, "High Pass"},
                                             Text_case{"EQ Type 20", 3, "Notch"},
                                             Text_case{"EQ Type 30", 4, "Peak"},
                                             Text_case{"EQ Type 40", 5, "Bell"},
                                             Text_case{"EQ Type 50", 6, "Low Shelf"},
                                             Text_case{"EQ Type 70", 7, "High Shelf"},
                                             Text_case{"EQ Frequency Band 30", 1000, "1000 Hz"},
                                             Text_case{"EQ Frequency Band 00", 30, "30 Hz"},
                                             Text_case{"EQ Frequency Band 70", 22000, "22000 Hz"},
                                             Text_case{"EQ Q Band 00", 0.5f, "0.50"},
                                             Text_case{"EQ Q Band 00", 1.0f, "1.00"},
                                             Text_case{"EQ Gain Band 00", 0, "+0.00 dB"},
                                             Text_case{"EQ Gain Band 00", -3.5f, "-3.50 dB"},
                                             Text_case{"EQ Gain Band 00", 15, "+15.00 dB"},
                                             Text_case{"post", -15, "-15.00 dB"},
                                             Text_case{"EQ Audition", 1, "Yes"},
                                             Text_case{"EQ Audition", 0, "No"},
                                             Text_case{"auditionIndex", 8, "8"},
                                             Text_case{"auditionIndex", 3, "3"},
                                             Text_case{"EQ Mode", 0, "Stereo"},
                                             Text_case{"EQ Mode", 1, "L/R"},
                                             Text_case{"EQ Mode", 2, "M/S"},
                                             Text_case{"EQ Edit", 0, "A"},
                                             Text_case{"EQ Edit", 1, "B"},
                                             Text_case{"EQ Model", 0, "SVF"},
                                             Text_case{"EQ Model", 1, "SKF"},
                                             Text_case{"EQ Model", 2, "Biquad"}));

// A suite of its own, so that it can take texts which are read but never shown, such as "abc".
class Eq_parameter_parsing : public ::testing::TestWithParam<Text_case>
{
};

TEST_P (Eq_parameter_parsing, reads_the_value)
{
    Eq_instance eq;
    const auto& c = GetParam();
    auto* parameter = eq.parameters->getParameter (c.id);
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.value, 1e-3f);
}

// Choices are matched by their exact text, and anything else falls to one fixed choice: "high
// shelf" gives 0, the low pass, while an unknown mode gives 2. Numbers are read from the start of
// the text and the unit is ignored, so "440.5kHz" gives 440.5 Hz. Text without a number, or below
// the range, ends at a value inside it: "abc" gives 30 Hz and "-INF dB" gives -15 dB.
INSTANTIATE_TEST_SUITE_P (Eq_parameters,
                          Eq_parameter_parsing,
                          ::testing::Values (Text_case{"EQ Type 00", 7, "High Shelf"},
                                             Text_case{"EQ Type 00", 4, "Peak"},
                                             Text_case{"EQ Type 00", 0, "high shelf"},
                                             Text_case{"EQ Type 00", 0, "Shelf"},
                                             Text_case{"EQ Frequency Band 00", 1000, "1000 Hz"},
                                             Text_case{"EQ Frequency Band 00", 440.5f, "  440.5kHz"},
                                             Text_case{"EQ Frequency Band 00", 30, "abc"},
                                             Text_case{"EQ Q Band 00", 0.25f, "0.25"},
                                             Text_case{"EQ Q Band 00", 0.0f, "none"},
                                             Text_case{"EQ Gain Band 00", 6, "+6.00 dB"},
                                             Text_case{"EQ Gain Band 00", -3.5f, "-3.5"},
                                             Text_case{"EQ Gain Band 00", -15, "-INF dB"},
                                             Text_case{"EQ Gain Band 00", 2, "2 dB extra"},
                                             Text_case{"post", 4.25f, "4.25 dB"},
                                             Text_case{"EQ Audition", 1, "Yes"},
                                             Text_case{"EQ Audition", 0, "yes"},
                                             Text_case{"EQ Mode", 0, "Stereo"},
                                             Text_case{"EQ Mode", 1, "L/R"},
                                             Text_case{"EQ Mode", 2, "anything"},
                                             Text_case{"EQ Edit", 0, "A"},
                                             Text_case{"EQ Edit", 1, "a"},
                                             Text_case{"EQ Model", 0, "SVF"},
                                             Text_case{"EQ Model", 1, "SKF"},
                                             Text_case{"EQ Model", 2, "Biquad"},
                                             Text_case{"EQ Model", 0, "biquad"}));

// The gain parameters stop at -15 dB, so the text functions are called directly to reach the
// limit: -99.5 still prints as a number, -100 does not.
TEST (Eq_parameters, decibel_text_reaches_minus_infinity_at_minus_one_hundred)
{
    EXPECT_EQ (AnalogEQ::ParameterText::decibelText (-100.0f), "-INF dB");
    EXPECT_EQ (AnalogEQ::ParameterText::decibelText (-99.5f), "-99.50 dB");
    EXPECT_EQ (AnalogEQ::ParameterText::decibelFromText ("-INF dB"), -100.0f);
}

TEST (Eq_parameters, the_processor_describes_itself)
{
    Eq_instance eq;
    EXPECT_EQ (eq.processor.getName(), "ORVN");
    EXPECT_FALSE (eq.processor.acceptsMidi());
    EXPECT_FALSE (eq.processor.producesMidi());
    EXPECT_EQ (eq.processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (eq.processor.getNumPrograms(), 1);
    EXPECT_EQ (eq.processor.getCurrentProgram(), 0);
    EXPECT_EQ (eq.processor.getProgramName (0), "");

    // The layouts are only asked about, not applied: one channel in and out is accepted, two are
    // refused.
    juce::AudioProcessor::BusesLayout mono, stereo;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (eq.processor.isBusesLayoutSupported (mono));
    EXPECT_FALSE (eq.processor.isBusesLayoutSupported (stereo));
}

TEST (Eq_parameters, a_tree_state_that_holds_the_parameters_cannot_take_them_again)
{
    Eq_instance eq;
    // Built over the same tree state a second time, the EQ gets no parameters and runs on defaults.
    Eq second (*eq.parameters);
    EXPECT_EQ (second.getParameters().size(), 0);
    auto samples = noise (256);
    const auto input = samples;
    // This EQ is built without the fixture's constructor, so the test has to give it a sample rate
    // itself.
    second.setRateAndBufferSizeDetails (48000.0, 64);
    juce::MidiBuffer midi;
    float* channels[] = {samples.data()};
    juce::AudioBuffer<float> buffer (channels, 1, 256);
    second.processBlock (buffer, midi);
    // With all gains at their default of 0 dB the bands are flat, so the output must match the
    // input closely.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR (samples[i], input[i], 1e-4f);
}
} // namespace
