/*
 * Takes a speaker setup from a file or a block of bytes to a checked result. Reading passes the
 * bytes to the decoder, which returns either a setup or a failure text and turns standard
 * exceptions from decoding into the latter. The byte check then forces three groups and validates.
 * Size, speaker count and text encoding are tested before a setup is handed on.
 */
#include "Speaker_setup_file.h"

#include <exception>

#include "orvn_geometry/Speaker_post_processing.h"
#include "orvn_model/Model_serialisation.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Strict_utf8.h"

namespace model = zk::orvane::model;

namespace
{
bool is_text (const std::string& bytes)
{
    return zk::is_strict_utf8 (bytes.data(), bytes.size());
}

// Names become juce::Strings for the table and the report, which must not read broken UTF-8.
bool texts_are_utf8 (const model::Speaker_setup& setup)
{
    for (const auto& group : setup.groups)
        for (const auto& speaker : group.speakers)
            if (!is_text (speaker.name))
                return false;
    return is_text (setup.hrtf_settings.dataset);
}
} // namespace

Speaker_setup_file_contents parse_speaker_setup (const void* data, std::size_t size)
{
    Speaker_setup_file_contents contents;
    // Checked before decoding, which also keeps the size within the range of the uint32_t cast
    // below.
    if (size > max_speaker_setup_file_size)
    {
        contents.failure = "the file is larger than a speaker setup can be";
        return contents;
    }
    try
    {
        auto setup =
            model::from_memory<model::Speaker_setup> (static_cast<const uint8_t*> (data), static_cast<uint32_t> (size));
        // The limit is for all groups together: 600 speakers in each of two groups make 1200 and
        // are refused.
        std::size_t speakers = 0;
        for (const auto& group : setup.groups)
            speakers += group.speakers.size();
        if (speakers > max_setup_file_speakers)
            contents.failure = "the file holds " + juce::String (speakers) + " speakers; a setup has at most " +
                               juce::String (max_setup_file_speakers);
        else if (!texts_are_utf8 (setup))
            contents.failure = "a name in the file is not UTF-8 text";
        else
            contents.setup = std::move (setup);
    }
    catch (const std::exception& e)
    {
        contents.failure = juce::String ("the file is not a speaker setup (") + e.what() + ")";
    }
    return contents;
}

Speaker_setup_file_contents read_speaker_setup_file (const juce::File& file)
{
    const auto read = zk::read_regular_file (file, max_speaker_setup_file_size);
    if (!read.failure.empty())
    {
        Speaker_setup_file_contents contents;
        contents.failure = juce::String (read.failure);
        return contents;
    }
    return parse_speaker_setup (read.bytes.data(), read.bytes.size());
}

// Needs at least two groups, as at() throws std::out_of_range otherwise. Both layouts are
// triangulated unless the render method is HRTF_INTERNAL_BCAP.
Setup_validation check_speaker_setup (const model::Speaker_setup& setup)
{
    const bool triangulate = setup.render_method != model::Render_method::HRTF_INTERNAL_BCAP;
    const auto speakers = model::post_process_speakers (setup.groups.at (0).speakers, triangulate);
    const auto woofers = model::post_process_speakers (setup.groups.at (1).speakers, triangulate);
    auto rows = rows_of_setup (setup);
    return validate_speaker_setup (setup, speakers, woofers, rows);
}

Checked_speaker_setup check_speaker_setup_bytes (const void* data, std::size_t size)
{
    Checked_speaker_setup checked;
    checked.contents = parse_speaker_setup (data, size);
    // Without a setup, validation stays default-constructed, so callers must look at contents
    // first.
    if (!checked.contents.setup)
        return checked;
    // Must precede the check, which reads groups 0 and 1 and would throw if they were absent.
    force_three_groups (*checked.contents.setup);
    checked.validation = check_speaker_setup (*checked.contents.setup);
    return checked;
}
