#include <gtest/gtest.h>

#include "Stored_state.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_model/Model_serialisation.h"

namespace
{
namespace model = zk::orvane::model;

TEST (Unit, a_stored_speaker_setup_with_a_count_its_text_does_not_hold_is_refused_with_a_reason)
{
    const auto stored = model::to_string (model::get_default_speaker_setup());
    const auto good = juce::MemoryBlock (stored.data(), stored.size()).toBase64Encoding();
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
} // namespace
