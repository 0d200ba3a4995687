/*
 * Checks the report text, the two flags and the row marks that validate_speaker_setup gives for a
 * setup. Each test builds a setup, often four_speakers with one thing changed, and passes it to
 * validate, which prepares the layouts and rows the check needs and returns the result together
 * with the marked rows. Because plain four_speakers reports nothing beyond the prefix, an extra
 * line can be put down to the change a test made. Expected reports are joined from the constants
 * below and compared character for character, so the order of lines counts as well.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "UI/Setup/Setup_validation.h"
#include "orvn_geometry/Speaker_post_processing.h"
#include "orvn_geometry/Speaker_setup_queries.h"
#include "setup/Setup_builders.h"

using namespace setup_test;

namespace
{
// Each of these pieces ends in its own newline, so they can be joined in report order without
// separators.
const juce::String valid_prefix = "Your setup is now ready to be saved to disk.\nIf you want to use your setup, press "
                                  "'apply'.\n";
const juce::String invalid_prefix = "Your setup contains errors:\n";
const juce::String two_speakers = "INFO: Setups with two speakers will use classic panning algorithms.\n";
const juce::String flat_speakers = "INFO: Your speakers are aranged in 2d, they will be extruded.\n";
const juce::String below_ground = "INFO: the calculated listener position for the speakers is below the ground. Try "
                                  "moving your speakers up.\n";

// Keeps the rows beside the result because the check also writes errors and warnings into them.
struct Validated
{
    Setup_validation result;
    std::vector<Setup_row> rows;
};

// As the editor does: the preview's layouts first, then the check over the setup's rows.
Validated validate (const model::Speaker_setup& setup)
{
    // Only groups 0 and 1, the speakers and the woofers, get a layout; group 2 reaches the check
    // through the setup and the rows alone.
    const auto speakers = model::post_process_speakers (setup.groups[0].speakers, true);
    const auto woofers = model::post_process_speakers (setup.groups[1].speakers, true);
    Validated validated;
    // The rows must be filled before the call, which marks them in place.
    validated.rows = rows_of_setup (setup);
    validated.result = validate_speaker_setup (setup, speakers, woofers, validated.rows);
    return validated;
}

// Puts the given channels on the first speakers of four_speakers, in order. The list may be
// shorter than the group, leaving the rest as they were, but not longer, as the index is not
// checked.
model::Speaker_setup with_speakers_on (const std::vector<int>& channels)
{
    auto setup = four_speakers();
    for (std::size_t i = 0; i < channels.size(); ++i)
        setup.groups[0].speakers[i].output_channel = channels[i];
    return setup;
}
} // namespace

// With nothing to check, the single error stands alone: no info line about layout or speaker count
// follows it.
TEST (Unit, a_setup_without_speakers_reports_only_that_and_is_invalid)
{
    const auto validated = validate (setup_of ({}));
    EXPECT_EQ (validated.result.report,
               "Your setup contains errors:\nERROR: Your must have at least one speaker defined.\n");
    EXPECT_FALSE (validated.result.valid);
    EXPECT_FALSE (validated.result.render_mode_selectable);
}

// Speakers at ear height close downwards onto the floor at -1 m, so the listener found inside
// that shell lies below 0: the default setup gets the below-ground note too.
TEST (Unit, the_default_setup_is_valid_with_its_info_lines_and_a_choosable_render_mode)
{
    const auto validated = validate (model::get_default_speaker_setup());
    // Comparing the whole text fixes the order too: speaker count, listener height, then flatness.
    // Info lines do not make a setup invalid.
    EXPECT_EQ (validated.result.report.toStdString(),
               (valid_prefix + two_speakers + below_ground + flat_speakers).toStdString());
    EXPECT_TRUE (validated.result.valid);
    EXPECT_TRUE (validated.result.render_mode_selectable);
}

// The baseline of the other tests. It also shows that the render mode cannot be chosen for four
// speakers, while the default pair allows it.
TEST (Unit, a_four_speaker_setup_in_three_dimensions_reports_nothing_but_the_prefix)
{
    const auto validated = validate (four_speakers());
    EXPECT_EQ (validated.result.report.toStdString(), (valid_prefix).toStdString());
    EXPECT_FALSE (validated.result.render_mode_selectable);
}

TEST (Unit, every_later_user_of_an_output_channel_gets_a_header_naming_all_earlier_users)
{
    // Three users of channel 0 give two headers: S2 lists S1, and S3 lists S1 and S2. S1 has no
    // earlier user and gets none, and the speaker on channel 3 is not mentioned.
    auto setup = with_speakers_on ({0, 0, 0, 3});
    setup.groups[0].speakers[0].name = "S1";
    setup.groups[0].speakers[1].name = "S2";
    setup.groups[0].speakers[2].name = "S3";
    const auto validated = validate (setup);
    EXPECT_EQ (validated.result.report.toStdString(),
               invalid_prefix.toStdString() + "ERROR: speaker named 'S2' is using the same output channel as:\n"
                                              "  speaker named 'S1'\n"
                                              "ERROR: speaker named 'S3' is using the same output channel as:\n"
                                              "  speaker named 'S1'\n"
                                              "  speaker named 'S2'\n");
    EXPECT_FALSE (validated.result.valid);
}

TEST (Unit, a_woofer_on_a_speakers_channel_is_named_in_the_header_by_its_woofer_label)
{
    auto setup = four_speakers();
    // Channel 2 belongs to RL. The woofer counts as the later user, so it stands in the header and
    // the speaker in the list below it.
    setup.groups[1].speakers = {speaker ("LFE", 2, 0.0, 0.0, 0.0)};
    const auto validated = validate (setup);
    EXPECT_TRUE (validated.result.report.endsWith ("ERROR: woofer named 'LFE' is using the same output channel as:\n"
                                                   "  speaker named 'RL'\n"))
        << validated.result.report;
    EXPECT_FALSE (validated.result.valid);
}

// Two rows share a place if their coordinates agree once rounded to centimetres. It is an error
// only when both are of type SPEAKER; other pairs leave the setup valid with a warning.
TEST (Unit, rows_at_the_same_centimetre_are_an_error_for_speakers_and_a_warning_otherwise_on_both_rows)
{
    struct Case
    {
        model::Speaker_type::type first, second;
        bool error;
    };
    const Case cases[] = {
        {model::Speaker_type::SPEAKER, model::Speaker_type::SPEAKER, true},
        {model::Speaker_type::DIRECT, model::Speaker_type::DIRECT, false},
        {model::Speaker_type::SPEAKER, model::Speaker_type::SUB, false},
    };
    for (const auto& c : cases)
    {
        auto setup = four_speakers();
        // The type serves as the index into groups. Both x values, 1.004 and 1.0049, round to
        // 1.00, and channels 10 and 11 are unused, so place is the one thing these rows share.
        setup.groups[c.first].speakers.push_back (speaker ("A", 10, 1.004, 2.0, 0.5));
        setup.groups[c.second].speakers.push_back (speaker ("B", 11, 1.0049, 2.0, 0.5));
        auto validated = validate (setup);
        const juce::String first_name = c.first == model::Speaker_type::SPEAKER ? "SPEAKER" : "DIRECT";
        const juce::String second_name = c.second == model::Speaker_type::SUB ? "SUB" : first_name;
        // The place is written as the table shows it, x, then -z, then y: the model's (1.004, 2.0,
        // 0.5) becomes (1.00|-0.50|2.00).
        const juce::String line = juce::String (c.error ? "ERROR: " : "WARNING: ") + first_name + " named 'A' and " +
                                  second_name + " named 'B' are both located at (1.00|-0.50|2.00)\n";
        EXPECT_TRUE (validated.result.report.contains (line)) << validated.result.report;
        EXPECT_EQ (validated.result.valid, !c.error) << line;
        int marked = 0;
        for (const auto& row : validated.rows)
        {
            // The same line goes to both rows of the pair, in the field that matches its severity;
            // the other field must stay empty.
            const auto& text = c.error ? row.errors : row.warnings;
            const auto& other = c.error ? row.warnings : row.errors;
            if (row.name == "A" || row.name == "B")
            {
                EXPECT_EQ (text, line);
                EXPECT_TRUE (other.isEmpty());
                ++marked;
            }
            else
                EXPECT_TRUE (row.errors.isEmpty() && row.warnings.isEmpty());
        }
        // Makes sure the loop really met A and B, since it would pass without them.
        EXPECT_EQ (marked, 2);
    }
}

TEST (Unit, positions_in_different_centimetres_are_not_co_located)
{
    auto setup = four_speakers();
    // Rounding gives 1.00 and 1.01, though the two stand only 2 mm apart. Cutting off the third
    // decimal would have put both at 1.00.
    setup.groups[2].speakers = {speaker ("A", 10, 1.004, 2.0, 0.5), speaker ("B", 11, 1.006, 2.0, 0.5)};
    EXPECT_EQ (validate (setup).result.report.toStdString(), valid_prefix.toStdString());
}

// Each case spoils one thing in a valid setup. The expected line only has to occur somewhere in
// the report, as the change may bring other lines with it.
TEST (Unit, unusable_values_hrtf_counts_and_speakers_without_output_are_errors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<void (model::Speaker_setup&)> change;
        juce::String line;
    };
    // Channel -1 means no output and has its own message, while 5000 is refused as out of range
    // and printed as stored.
    const std::vector<Case> cases = {
        {"position",
         [nan] (auto& s) { s.groups[0].speakers[3].position.x = nan; },
         "ERROR: speaker named 'RR' has no valid position.\n"},
        {"gain",
         [] (auto& s) { s.groups[0].speakers[1].gain = INFINITY; },
         "ERROR: speaker named 'FR' has no valid gain.\n"},
        {"crossover",
         [nan] (auto& s) { s.groups[1].lowcut_frequency = nan; },
         "ERROR: the crossover frequency of the woofers is not a valid number.\n"},
        {"huge channel",
         [] (auto& s) { s.groups[0].speakers[0].output_channel = 5000; },
         "ERROR: speaker named 'FL' has no valid output channel (5000).\n"},
        {"azimuths",
         [] (auto& s)
         {
             // The counts are checked only for binaural rendering, so the method has to change
             // along with the number. 2 and 65 lie just outside the range 3 to 64.
             s.render_method = model::Render_method::HRTF;
             s.hrtf_settings.num_azimuths = 2;
         },
         "ERROR: the number of azimuth angles must be between 3 and 64.\n"},
        {"azimuths",
         [] (auto& s)
         {
             s.render_method = model::Render_method::HRTF;
             s.hrtf_settings.num_azimuths = 65;
         },
         "ERROR: the number of azimuth angles must be between 3 and 64.\n"},
        {"elevations",
         [] (auto& s)
         {
             // Uses the other HRTF method, so that the count check is seen to cover both. 1 lies
             // just below the range 2 to 64.
             s.render_method = model::Render_method::HRTF_INTERNAL_BCAP;
             s.hrtf_settings.num_elevations = 1;
         },
         "ERROR: the number of elevation angles must be between 2 and 64.\n"},
        {"no speaker output",
         [] (auto& s) { s.groups[0].speakers[2].output_channel = -1; },
         "ERROR: speaker named 'RL' has no output channel.\n"},
        {"no woofer output",
         [] (auto& s) { s.groups[1].speakers = {speaker ("Sub", -1, 0.0, 0.0, 0.0)}; },
         "ERROR: woofer named 'Sub' has no output channel.\n"},
    };
    for (const auto& c : cases)
    {
        auto setup = four_speakers();
        c.change (setup);
        const auto validated = validate (setup);
        EXPECT_FALSE (validated.result.valid) << c.what;
        EXPECT_TRUE (validated.result.report.startsWith (invalid_prefix)) << c.what;
        EXPECT_TRUE (validated.result.report.contains (c.line)) << c.what << ":\n" << validated.result.report;
    }
}

TEST (Unit, hrtf_counts_outside_their_ranges_do_not_matter_for_loudspeakers)
{
    // Neither 0 azimuths nor 100 elevations would pass with an HRTF method, but four_speakers
    // plays on loudspeakers.
    auto setup = four_speakers();
    setup.hrtf_settings.num_azimuths = 0;
    setup.hrtf_settings.num_elevations = 100;
    EXPECT_TRUE (validate (setup).result.valid);
    // Both ends of each range are allowed: 3 and 64 azimuths, 2 and 64 elevations.
    for (const auto& [azimuths, elevations] : {std::pair{3, 2}, std::pair{64, 64}})
    {
        setup.render_method = model::Render_method::HRTF;
        setup.hrtf_settings.num_azimuths = azimuths;
        setup.hrtf_settings.num_elevations = elevations;
        EXPECT_TRUE (validate (setup).result.valid) << azimuths << " " << elevations;
    }
}

// The speaker group has four members here, so the line can only come from the pair of woofers.
TEST (Unit, two_woofers_also_give_the_two_speaker_line)
{
    auto setup = four_speakers();
    setup.groups[1].speakers = {speaker ("W1", 10, -1.0, 0.0, 0.0), speaker ("W2", 11, 1.0, 1.0, 0.0)};
    EXPECT_TRUE (validate (setup).result.report.contains (two_speakers));
}

// Both listings grow with the square of the crowd: 300 users of one channel would take 300 * 299 /
// 2 = 44850 lines below the headers. The report has to stop early and say so, once for channels
// and once for places.
TEST (Unit, many_speakers_on_one_channel_at_one_place_give_a_bounded_report_and_every_row_is_marked)
{
    std::vector<model::Speaker> crowd;
    for (int i = 0; i < 300; ++i)
        crowd.push_back (speaker (std::string ("S").append (std::to_string (i)), 0, 0.0, 1.0, 0.0));
    const auto validated = validate (setup_of (crowd));
    EXPECT_FALSE (validated.result.valid);
    const auto lines = juce::StringArray::fromLines (validated.result.report);
    // The bound is 4296 lines, less than a tenth of the full channel listing alone.
    EXPECT_LT (lines.size(), 64 * 64 + 200);
    EXPECT_TRUE (validated.result.report.contains ("(more speakers share their output channels)\n"));
    EXPECT_TRUE (validated.result.report.contains ("(more speakers share their places)\n"));
    // The limit applies to the text, not to the marks: rows the report no longer names still carry
    // an error. The capital SPEAKER is the wording of the shared-place line; the channel headers
    // write it small.
    for (const auto& row : validated.rows)
        EXPECT_TRUE (row.errors.startsWith ("ERROR: SPEAKER named '")) << row.name;
}
