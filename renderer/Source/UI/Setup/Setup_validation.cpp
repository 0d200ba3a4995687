/*
 * Turns a working setup, its two computed layouts and its table rows into one report text and a
 * verdict. The checks run in a fixed order, and each appends its lines to a shared Report_text and
 * clears a shared valid flag on an error; INFO and WARNING lines leave the flag alone. No check
 * stops the later ones, so the user sees all kinds of problems at once. Only the co-location check
 * also writes into the rows, which is what lets the table mark them. Two helpers convert between a
 * setup's groups and the flat rows.
 */
#include "Setup_validation.h"

#include <cmath>
#include <map>
#include <utility>

#include "orvn_geometry/Speaker_setup_queries.h"
#include "orvn_geometry/Speaker_setup_validation.h"

namespace model = zk::orvane::model;

namespace
{
// The report's pieces, joined once at the end: a juce::String grown piece by piece is copied
// whole at each append.
struct Report_text
{
    juce::StringArray pieces;
    Report_text& operator+= (const juce::String& piece)
    {
        pieces.add (piece);
        return *this;
    }
    juce::String joined() const { return pieces.joinIntoString (""); }
};

constexpr int min_azimuths = 3, min_elevations = 2, max_angles = 64;
// Problems between pairs are all found, but only so many are written out: many speakers on one
// channel or at one place would otherwise make a report quadratic in their number. Past that,
// a row still gets one message, so every affected row is marked.
constexpr int max_messages = 64;

// Returns a reference, so a group the setup lacks is answered with a static empty vector that
// outlives the call. Callers can loop over any group without checking how many there are.
const std::vector<model::Speaker>& group (const model::Speaker_setup& setup, std::size_t index)
{
    static const std::vector<model::Speaker> none;
    return index < setup.groups.size() ? setup.groups[index].speakers : none;
}

juce::String speaker_label (const model::Speaker& speaker)
{
    return "speaker named '" + juce::String (speaker.name) + "'";
}

juce::String woofer_label (const model::Speaker& speaker)
{
    return juce::translate ("woofer named '{WOOFER_NAME}'").replace ("{WOOFER_NAME}", juce::String (speaker.name));
}

juce::String row_label (const Setup_row& row)
{
    const auto name = model::_Speaker_type_VALUES_TO_NAMES.find (row.type);
    const juce::String type = name != model::_Speaker_type_VALUES_TO_NAMES.end() ? name->second : "";
    return type + " named '" + juce::String (row.name) + "'";
}

// The group must not be empty, since front() is read first; the callers test that. Heights 1.0 and
// 1.4 count as flat, 1.0 and 1.5 do not.
bool is_flat (const std::vector<model::Speaker>& speakers)
{
    double lowest = speakers.front().position.y, highest = lowest;
    for (const auto& speaker : speakers)
    {
        lowest = std::min (lowest, speaker.position.y);
        highest = std::max (highest, speaker.position.y);
    }
    return highest - lowest < 0.5;
}

double centimetres (double metres)
{
    return std::round (metres * 100.0) / 100.0;
}

// Two decimals; a negative zero reads as zero.
juce::String two_decimals (double value)
{
    // Adding 0.0 turns -0.0 into 0.0 and changes no other value. Rounding -0.004 to centimetres,
    // or negating a zero z, produces such a -0.0.
    return juce::String (value + 0.0, 2);
}

// Each speaker is compared with those visited before it, so a clash is reported at the later one.
// With three speakers on channel 5, the second lists the first, and the third lists the first two.
// Speakers go before woofers, so a woofer is also checked against every speaker; the DIRECT group
// takes no part.
void check_shared_channels (const model::Speaker_setup& setup, Report_text& text, bool& valid)
{
    std::multimap<int, juce::String> users;
    int headers = 0;
    auto visit = [&] (const model::Speaker& speaker, const juce::String& label, bool woofer)
    {
        const auto [first, last] = users.equal_range (speaker.output_channel);
        // The counter moves only when a channel is already taken. Clashes 1 to 64 are written out,
        // the 65th writes the closing note instead, and later ones only keep the setup invalid.
        if (first != last && headers++ >= max_messages)
        {
            if (headers == max_messages + 1)
                text += juce::translate ("(more speakers share their output channels)\n");
            valid = false;
        }
        else if (first != last)
        {
            if (woofer)
                text += juce::translate ("ERROR: {LONG_SPEAKER_NAME} is using the same output channel as:")
                            .replace ("{LONG_SPEAKER_NAME}", label) +
                        "\n";
            else
                text +=
                    juce::translate ("ERROR: ") + label + juce::translate (" is using the same output channel as:\n");
            for (auto user = first; user != last; ++user)
                text += "  " + user->second + "\n";
            valid = false;
        }
        // Registered after the lookup, or the speaker would clash with itself.
        users.emplace (speaker.output_channel, label);
    };
    for (const auto& speaker : group (setup, model::Speaker_type::SPEAKER))
        visit (speaker, speaker_label (speaker), false);
    for (const auto& speaker : group (setup, model::Speaker_type::SUB))
        visit (speaker, woofer_label (speaker), true);
}

// Visits each pair of rows once. Two SPEAKER rows or two SUB rows at one place are an error; a
// pair of different types, or two DIRECT rows, is only a warning and leaves valid as it was.
void check_co_location (std::vector<Setup_row>& rows, Report_text& text, bool& valid)
{
    int written = 0;
    for (std::size_t a = 0; a < rows.size(); ++a)
        for (std::size_t b = a + 1; b < rows.size(); ++b)
        {
            const auto& p = rows[a].position;
            const auto& q = rows[b].position;
            const double x = centimetres (p.x), y = centimetres (p.y), z = centimetres (p.z);
            if (x != centimetres (q.x) || y != centimetres (q.y) || z != centimetres (q.z))
                continue;
            const bool error = rows[a].type == rows[b].type && rows[a].type != model::Speaker_type::DIRECT;
            auto& first = error ? rows[a].errors : rows[a].warnings;
            auto& second = error ? rows[b].errors : rows[b].warnings;
            valid = valid && !error;
            const bool listed = written < max_messages;
            // The count rises for every pair found, so the note appears once, at the 65th pair.
            if (written++ == max_messages)
                text += juce::translate ("(more speakers share their places)\n");
            // Past the limit, the message is built only if one of the two rows has no text of this
            // severity yet. This spares the string work when many speakers share a place.
            if (!listed && first.isNotEmpty() && second.isNotEmpty())
                continue;
            // The place is given in the table's axes, x, then -z, then y: a stored position of (1,
            // 2, -3) reads (1.00|3.00|2.00).
            const auto message = juce::translate (error ? "ERROR: " : "WARNING: ") + row_label (rows[a]) +
                                 juce::translate (" and ") + row_label (rows[b]) +
                                 juce::translate (" are both located at (") + two_decimals (x) + "|" +
                                 two_decimals (-z) + "|" + two_decimals (y) + ")\n";
            if (!listed)
            {
                if (first.isEmpty())
                    first = message;
                if (second.isEmpty())
                    second = message;
                continue;
            }
            text += message;
            first += message;
            second += message;
        }
}

// Values no stage of the renderer can use, which the geometric checks cannot see: they
// would reach the crossovers, the binaural grid or the device request.
void check_values (const model::Speaker_setup& setup, Report_text& text, bool& valid)
{
    for (const auto& line : model::find_invalid_setup_values (setup))
    {
        text += juce::String (line);
        valid = false;
    }
    // The angle counts matter only to the methods other than BCAP, so a BCAP setup stays valid
    // whatever they hold.
    if (setup.render_method != model::Render_method::BCAP)
    {
        const auto& hrtf = setup.hrtf_settings;
        if (hrtf.num_azimuths < min_azimuths || hrtf.num_azimuths > max_angles)
        {
            text += juce::translate ("ERROR: the number of azimuth angles must be between 3 and 64.\n");
            valid = false;
        }
        if (hrtf.num_elevations < min_elevations || hrtf.num_elevations > max_angles)
        {
            text += juce::translate ("ERROR: the number of elevation angles must be between 2 and 64.\n");
            valid = false;
        }
    }
    // An output channel of -1 means none is assigned. Two such speakers also count as sharing a
    // channel, so they get that error as well as this one.
    for (const auto& speaker : group (setup, model::Speaker_type::SPEAKER))
        if (speaker.output_channel == -1)
        {
            text +=
                juce::translate ("ERROR: ") + speaker_label (speaker) + juce::translate (" has no output channel.\n");
            valid = false;
        }
    for (const auto& speaker : group (setup, model::Speaker_type::SUB))
        if (speaker.output_channel == -1)
        {
            text +=
                juce::translate ("ERROR: ") + woofer_label (speaker) + juce::translate (" has no output channel.\n");
            valid = false;
        }
}
} // namespace

// The layouts and the rows must describe this same setup: the checks mix all of them, and a stale
// layout would give a verdict on speakers that have since moved.
Setup_validation validate_speaker_setup (const model::Speaker_setup& setup,
                                         const model::Processed_speakers& speakers,
                                         const model::Processed_speakers& woofers,
                                         std::vector<Setup_row>& rows)
{
    const auto& s = group (setup, model::Speaker_type::SPEAKER);
    const auto& w = group (setup, model::Speaker_type::SUB);
    Report_text text;
    bool valid = true;
    auto error = [&] (const char* line)
    {
        text += juce::translate (line);
        valid = false;
    };

    if (s.size() == 2 || w.size() == 2)
        text += juce::translate ("INFO: Setups with two speakers will use classic panning algorithms.\n");
    if (s.empty())
        error ("ERROR: Your must have at least one speaker defined.\n");
    // The layout checks skip an empty group. A setup without speakers therefore gets one error
    // about them instead of three, and woofers remain optional.
    if (!s.empty() && speakers.triangles.empty())
        error ("ERROR: unable to triangulate speakers.\n");
    if (!w.empty() && woofers.triangles.empty())
        error ("ERROR: unable to triangulate woofers.\n");
    if (!s.empty() && speakers.safe_zone.empty())
        error ("ERROR: unable to compute listener position for speakers. please consult the manual.\n");
    if (!w.empty() && woofers.safe_zone.empty())
        error ("ERROR: unable to compute listener position for woofers. please consult the manual.\n");
    if (!s.empty() && speakers.center.y < 0.0f)
        text += juce::translate ("INFO: the calculated listener position for the speakers is below the ground. Try "
                                 "moving your speakers up.\n");
    if (!w.empty() && woofers.center.y < 0.0f)
        text += juce::translate ("INFO: the calculated listener position for the woofers is below the ground. Try "
                                 "moving your speakers up.\n");
    if (!s.empty() && is_flat (s))
        text += juce::translate ("INFO: Your speakers are aranged in 2d, they will be extruded.\n");
    if (!w.empty() && is_flat (w))
        text += juce::translate ("INFO: Your woofers are aranged in 2d, they will be extruded.\n");
    check_shared_channels (setup, text, valid);
    check_co_location (rows, text, valid);
    check_values (setup, text, valid);

    Setup_validation result;
    result.valid = valid;
    // Headphones need the two speakers to be the setup's only outputs, as the renderer decides.
    result.render_mode_selectable = s.size() == 2 && model::get_required_channel_count (setup) == 2;
    // The headline depends on the final verdict, so it is put in front only after every check has
    // run.
    result.report = (valid ? juce::translate ("Your setup is now ready to be saved to disk.\nIf you want to use your "
                                              "setup, press 'apply'.\n")
                           : juce::translate ("Your setup contains errors:\n")) +
                    text.joined();
    return result;
}

std::vector<Setup_row> rows_of_setup (const model::Speaker_setup& setup)
{
    std::vector<Setup_row> rows;
    // The Speaker_type values 0, 1 and 2 double as group indices, which is why the loop variable
    // serves both as index and as the row's type.
    for (int type = model::Speaker_type::SPEAKER; type <= model::Speaker_type::DIRECT; ++type)
        for (const auto& speaker : group (setup, static_cast<std::size_t> (type)))
        {
            Setup_row row;
            // Assigns only the Speaker part of the row; its type and its empty texts are not
            // touched.
            static_cast<model::Speaker&> (row) = speaker;
            row.type = type;
            rows.push_back (std::move (row));
        }
    return rows;
}

void force_three_groups (model::Speaker_setup& setup)
{
    setup.groups.resize (3);
}
