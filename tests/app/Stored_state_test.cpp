/*
 * Feeds damaged and hostile text to the two readers of stored state and checks that each refuses
 * it without failing itself. A speaker setup comes back as an optional with a reason beside it, a
 * device state as an XML pointer that is null when refused. Good text goes through the same calls,
 * so a reader that refused everything would fail too.
 */
#include <gtest/gtest.h>
#include <string>

#include "App/Stored_state.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"

namespace
{
namespace model = zk::orvane::model;

TEST (Unit, a_stored_speaker_setup_with_a_count_its_text_does_not_hold_is_refused_with_a_reason)
{
    const auto stored = model::to_string (model::get_default_speaker_setup());
    const auto good = juce::MemoryBlock (stored.data(), stored.size()).toBase64Encoding();
    // JUCE's text form is a byte count, a dot and six bits per character. The first claims 2^64 -
    // 1 bytes and the second 2^30, each with four characters that hold three. The third loses 18
    // bits of its text, and the fourth claims 12 bytes, which 16 characters would hold.
    for (const auto& text : {juce::String ("18446744073709551615.AAAA"),
                             juce::String ("1073741824.AAAA"),
                             good.dropLastCharacters (3),
                             juce::String ("12.") + good.fromFirstOccurrenceOf (".", false, false),
                             juce::String ("not a setup")})
    {
        const auto read = read_stored_speaker_setup (text);
        EXPECT_FALSE (read.setup.has_value()) << text;
        EXPECT_TRUE (read.problem.isNotEmpty()) << text;
    }
    const auto read = read_stored_speaker_setup (good);
    ASSERT_TRUE (read.setup.has_value());
    EXPECT_EQ (*read.setup, model::get_default_speaker_setup());
}
// The device manager's stored XML is parsed at every start: what the parser cannot be
// trusted with (a stack-deep nesting, an entity that expands itself) is refused like any
// other text that is not a device setup.
TEST (Unit, a_stored_device_state_is_read_only_when_it_is_a_device_setup_the_parser_can_take)
{
    std::string nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<DEVICESETUP>";
    const juce::String deep (nested);
    const juce::String good ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\">"
                             "<MIDIINPUT name=\"x\"/></DEVICESETUP>");
    const struct
    {
        juce::String text;
        bool read;
    } cases[] = {
        {good, true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + good, true},
        {"", false},
        {"<OTHER/>", false},
        {"not XML", false},
        {deep, false},
        {"<!DOCTYPE d [<!ENTITY a \"&a;&a;\">]><DEVICESETUP x=\"&a;\"/>", false},
        {"<DEVICESETUP><?p ?></DEVICESETUP>", false},
    };
    for (const auto& c : cases)
    {
        const auto xml = read_stored_device_state (c.text);
        // The cut keeps a failure readable, as the nested case is 200000 tags of 13 characters,
        // 2.6 million in all.
        EXPECT_EQ (xml != nullptr, c.read) << c.text.substring (0, 80);
        if (xml != nullptr)
        {
            EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
        }
    }
}
} // namespace
