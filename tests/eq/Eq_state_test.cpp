/*
 * Saves an EQ's parameters as XML text and loads such text back, through getStateInformation and
 * setStateInformation on a real processor. Many tests first call customise, so that both a kept
 * state and a reset can be told from the defaults. Bytes that cannot be loaded must raise one
 * alert and leave the EQ as it was, while calls without bytes stay silent. XML that loads replaces
 * the whole state: parameters it lacks go to their defaults and odd values are repaired.
 */
#include "Eq_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace eq_test;

const juce::String failed_title = "Failed to load state";
const juce::String failed_message = "The given data does not appear to be valid XML.";

void load (Eq_instance& eq, const juce::String& text)
{
    eq.processor.setStateInformation (text.toRawUTF8(), (int)text.getNumBytesAsUTF8());
}

// Moves parameters off their defaults so that a reset is visible: band 30 goes from 1000 to 1234
// Hz, the model from 2 to 0 and post from 0 to 2.5.
void customise (Eq_instance& eq)
{
    eq.set ("EQ Type 20", 2.0f);
    eq.set ("EQ Frequency Band 30", 1234.0f);
    eq.set ("EQ Q Band 40", 0.8f);
    eq.set ("EQ Gain Band 50", -7.25f);
    eq.set ("EQ Model", 0.0f);
    eq.set ("EQ Mode", 2.0f);
    eq.set ("post", 2.5f);
}

// Returns the stored text of the first PARAM with this id. The state must be well-formed XML, as
// the parsed root is used directly. The word for an absent id reads as 0 through getFloatValue.
juce::String param_value (const juce::String& state_text, const juce::String& id)
{
    const auto xml = juce::XmlDocument::parse (state_text);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return "missing";
}

TEST (Eq_state, is_the_xml_of_the_parameter_tree_in_the_parameters_own_units)
{
    Eq_instance eq;
    juce::MemoryBlock block;
    eq.processor.getStateInformation (block);
    const juce::String text = block.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n<STATE>"));
    // The text's length is counted up to the first zero byte, so equal sizes show that the block
    // holds no zeros.
    EXPECT_EQ ((size_t)text.getNumBytesAsUTF8(), block.getSize());
    EXPECT_NE (static_cast<const char*> (block.getData())[block.getSize() - 1], '\0');
    EXPECT_EQ (param_value (text, "EQ Type 00").getFloatValue(), 6.0f);
    EXPECT_NEAR (param_value (text, "EQ Frequency Band 30").getFloatValue(), 1000.0f, 1e-3f);
    EXPECT_EQ (param_value (text, "EQ Model").getFloatValue(), 2.0f);
    EXPECT_EQ (juce::XmlDocument::parse (text)->getNumChildElements(), 38);
}

TEST (Eq_state, round_trips_through_another_eq)
{
    Eq_instance source, target;
    customise (source);
    juce::MemoryBlock block;
    source.processor.getStateInformation (block);
    target.processor.setStateInformation (block.getData(), (int)block.getSize());
    for (auto* parameter : source.processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        EXPECT_NEAR (target.get (id), source.get (id), 1e-3f) << id;
    }
    EXPECT_EQ (target.state_text(), source.state_text());
    // Without this, two EQs that both stood at the default of 1000 Hz would pass the comparisons
    // too.
    EXPECT_NEAR (target.get ("EQ Frequency Band 30"), 1234.0f, 1e-2f);
}

// Covers a zero size with a valid pointer, a null pointer with a positive size, and a negative
// size. None of them counts as a failed load, so no alert is raised.
TEST (Eq_state, no_bytes_change_nothing)
{
    Recorded_alerts alerts;
    Eq_instance eq (&alerts);
    customise (eq);
    const auto before = eq.state_text();
    eq.processor.setStateInformation ("x", 0);
    eq.processor.setStateInformation (nullptr, 10);
    eq.processor.setStateInformation ("<STATE/>", -3);
    EXPECT_EQ (eq.state_text(), before);
    EXPECT_TRUE (alerts.warnings.empty());
}

class Eq_garbage_state : public ::testing::TestWithParam<std::string>
{
};

TEST_P (Eq_garbage_state, raises_the_alert_and_keeps_the_eq_as_it_was)
{
    Recorded_alerts alerts;
    Eq_instance eq (&alerts);
    customise (eq);
    const auto before = eq.state_text();
    const auto& bytes = GetParam();
    eq.processor.setStateInformation (bytes.data(), (int)bytes.size());
    ASSERT_EQ (alerts.warnings.size(), 1u);
    EXPECT_EQ (alerts.warnings[0].first, failed_title);
    EXPECT_EQ (alerts.warnings[0].second, failed_message);
    EXPECT_EQ (eq.state_text(), before);
    EXPECT_NEAR (eq.get ("EQ Gain Band 50"), -7.25f, 1e-4f);
}

std::string binary_garbage()
{
    std::string bytes;
    juce::Random random (11);
    for (int i = 0; i < 300; ++i)
        bytes.push_back ((char)random.nextInt (256));
    bytes[0] = '\x01';
    return bytes;
}

// Uses 7 bytes per level, so nested (200000) is 1,400,000 bytes long. The elements are all closed
// in order, which means that a refusal cannot come from a syntax error.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// The case with a zero byte passes its length, 7 + 1 + 8 + 8 = 24, because a string built from the
// bare literal would end at the zero and test only the opening tag.
INSTANTIATE_TEST_SUITE_P (Eq_state,
                          Eq_garbage_state,
                          ::testing::Values (std::string ("hello"),
                                             std::string ("<STATE><PARAM id=\"post\" value=\"3\"/>"),
                                             std::string ("<?xml version=\"1.0\"?>"),
                                             std::string ("{\"post\": 3}"),
                                             std::string ("<STATE>\0<PARAM/></STATE>", 24),
                                             binary_garbage(),
                                             nested (200000)));

struct Hostile_state
{
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores
    // and has to be unique in the suite.
    const char* name;
    std::string bytes;
};

void PrintTo (const Hostile_state& state, std::ostream* out)
{
    *out << state.name;
}

class Eq_hostile_state : public ::testing::TestWithParam<Hostile_state>
{
};

// Each of these crashed, hung or read past the buffer inside the XML parser.
TEST_P (Eq_hostile_state, is_refused_before_parsing_with_the_alert)
{
    Recorded_alerts alerts;
    Eq_instance eq (&alerts);
    customise (eq);
    const auto before = eq.state_text();
    const auto& bytes = GetParam().bytes;
    eq.processor.setStateInformation (bytes.data(), (int)bytes.size());
    ASSERT_EQ (alerts.warnings.size(), 1u);
    EXPECT_EQ (alerts.warnings[0].second, failed_message);
    EXPECT_EQ (eq.state_text(), before);
}

// The self-referencing entity doubles with each expansion and never ends. The byte C3 opens a
// two-byte UTF-8 sequence but a quote follows it, and E2 82 are the first two bytes of a
// three-byte sequence, placed after a complete element. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P (
    Eq_state,
    Eq_hostile_state,
    ::testing::Values (Hostile_state{"self_referencing_entity",
                                     "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><STATE>&e;</STATE>"},
                       Hostile_state{"entity_without_doctype", "<STATE><!ENTITY e \"x\"></STATE>"},
                       Hostile_state{"processing_instruction_inside", "<STATE><?x?>A</STATE>"},
                       Hostile_state{"second_declaration", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><STATE/>"},
                       Hostile_state{"invalid_utf8_in_a_value", "<STATE><PARAM id=\"\xC3\" value=\"1\"/></STATE>"},
                       Hostile_state{"utf8_cut_at_the_end", "<STATE/>\xE2\x82"},
                       Hostile_state{"unterminated_comment", "<STATE><!-- </STATE>"},
                       Hostile_state{"deep_nesting", nested (100000)}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Eq_state, a_leading_declaration_and_comments_still_load)
{
    Recorded_alerts alerts;
    Eq_instance source (&alerts);
    customise (source);
    juce::MemoryBlock saved;
    source.processor.getStateInformation (saved);
    // Cuts the saved declaration off and puts a new one and a comment in front. Keeping both
    // declarations would give the doubled form that the hostile cases expect to be refused.
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->" +
                      saved.toString().fromFirstOccurrenceOf ("?>", false, false).toStdString();
    Eq_instance target (&alerts);
    target.processor.setStateInformation (text.data(), (int)text.size());
    EXPECT_TRUE (alerts.warnings.empty());
    EXPECT_NEAR (target.get ("EQ Gain Band 50"), -7.25f, 1e-4f);
}

// Loading does not merge into the current state: the one stored gain is taken, and the other
// checked parameters leave their customised values for the defaults.
TEST (Eq_state, parameters_missing_from_the_xml_return_to_their_defaults)
{
    Recorded_alerts alerts;
    Eq_instance eq (&alerts);
    customise (eq);
    load (eq, "<STATE><PARAM id=\"EQ Gain Band 50\" value=\"3\"/></STATE>");
    EXPECT_TRUE (alerts.warnings.empty());
    EXPECT_NEAR (eq.get ("EQ Gain Band 50"), 3.0f, 1e-4f);
    EXPECT_NEAR (eq.get ("EQ Frequency Band 30"), 1000.0f, 1e-2f);
    EXPECT_EQ (eq.get ("EQ Type 20"), 5.0f);
    EXPECT_EQ (eq.get ("EQ Model"), 2.0f);
    EXPECT_NEAR (eq.get ("post"), 0.0f, 1e-5f);
}

TEST (Eq_state, any_root_name_is_accepted)
{
    Eq_instance eq;
    load (eq, "<Preset><PARAM id=\"EQ Model\" value=\"1\"/></Preset>");
    EXPECT_EQ (eq.get ("EQ Model"), 1.0f);
}

struct Bad_value
{
    juce::String id;
    juce::String stored;
    float loaded;
};

class Eq_bad_state_values : public ::testing::TestWithParam<Bad_value>
{
};

TEST_P (Eq_bad_state_values, are_replaced_by_the_default_or_clamped)
{
    Eq_instance eq;
    customise (eq);
    const auto& c = GetParam();
    load (eq, "<STATE><PARAM id=\"" + c.id + "\" value=\"" + c.stored + "\"/></STATE>");
    EXPECT_NEAR (eq.get (c.id), c.loaded, 1e-2f);
    // The saved text is checked as well as the live parameter, so that a broken value cannot stay
    // in the tree and return with the next load.
    EXPECT_NEAR (param_value (eq.state_text(), c.id).getFloatValue(), c.loaded, 1e-2f);

    // And the EQ keeps processing finite samples.
    auto samples = noise (4096);
    eq.run (samples);
    for (const float x : samples)
        ASSERT_TRUE (std::isfinite (x));
}

// Text that is no finite number gives the default, and a finite number outside the range gives the
// nearer end: for band 30, nan gives 1000, 1e9 gives 22000 and -5 gives 30. 1e60 is too large for
// a float yet finite as a double, so it must be clamped and not taken for infinity.
INSTANTIATE_TEST_SUITE_P (Eq_state,
                          Eq_bad_state_values,
                          ::testing::Values (Bad_value{"EQ Frequency Band 30", "nan", 1000.0f},
                                             Bad_value{"EQ Frequency Band 30", "inf", 1000.0f},
                                             Bad_value{"EQ Frequency Band 30", "1e60", 22000.0f},
                                             Bad_value{"EQ Frequency Band 30", "1e9", 22000.0f},
                                             Bad_value{"EQ Frequency Band 30", "-5", 30.0f},
                                             Bad_value{"EQ Frequency Band 30", "loud", 1000.0f},
                                             Bad_value{"EQ Frequency Band 30", "", 1000.0f},
                                             Bad_value{"EQ Gain Band 00", "-INF", 0.0f},
                                             Bad_value{"EQ Gain Band 00", "99", 15.0f},
                                             Bad_value{"EQ Q Band 00", "-nan", 0.5f},
                                             Bad_value{"EQ Type 00", "12", 7.0f},
                                             Bad_value{"EQ Model", "-1", 0.0f},
                                             Bad_value{"auditionIndex", "1e30", 8.0f},
                                             Bad_value{"post", "NaN", 0.0f},
                                             Bad_value{"post", " 2.5 ", 2.5f}));

TEST (Eq_state, a_param_without_a_value_takes_the_default)
{
    Eq_instance eq;
    customise (eq);
    load (eq, "<STATE><PARAM id=\"post\"/></STATE>");
    EXPECT_NEAR (eq.get ("post"), 0.0f, 1e-5f);
}

TEST (Eq_state, an_eq_reset_to_an_empty_tree_through_the_sanitiser_returns_to_defaults)
{
    Eq_instance eq;
    customise (eq);
    juce::ValueTree reset ("STATE");
    // This has to run before replaceState, which then receives a tree that is already complete. A
    // ValueTree is a handle to shared data, so the next line sees what was added.
    eq.processor.sanitiseState (reset);
    eq.parameters->replaceState (reset);
    EXPECT_EQ (eq.get ("EQ Model"), 2.0f);
    EXPECT_NEAR (eq.get ("post"), 0.0f, 1e-5f);
    EXPECT_NEAR (eq.get ("EQ Frequency Band 30"), 1000.0f, 1e-2f);
}

TEST (Eq_state, without_a_notifier_the_alert_goes_to_the_log)
{
    struct Capture : juce::Logger
    {
        juce::StringArray lines;
        void logMessage (const juce::String& message) override { lines.add (message); }
    } capture;
    // The logger is global and does not own the object passed to it, so it must be cleared before
    // capture goes out of scope. The EQ is destroyed earlier still.
    juce::Logger::setCurrentLogger (&capture);
    {
        Eq_instance eq;
        load (eq, "not xml");
    }
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_TRUE (capture.lines.contains (failed_title + ": " + failed_message));
}

TEST (Eq_state, processors_sharing_one_tree_follow_each_change)
{
    // Copies of a ValueTree refer to the same data, so both EQs end up on one tree. Giving either
    // of them a deep copy would break the link.
    juce::ValueTree shared ("STATE");
    Eq_instance main_eq, output_eq;
    main_eq.parameters->replaceState (shared);
    output_eq.parameters->replaceState (shared);
    main_eq.set ("EQ Gain Band 30", 6.0f);
    // Tree listeners carry the change over once the tree state has flushed its parameter.
    main_eq.parameters->copyState();
    EXPECT_NEAR (output_eq.get ("EQ Gain Band 30"), 6.0f, 1e-4f);
}
} // namespace
