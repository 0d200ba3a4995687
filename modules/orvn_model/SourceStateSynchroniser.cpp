/*
 * Turns the changes between two states of a source list into per-field diffs, and writes such
 * diffs into another list. Sources are paired by index, and the presence flags in a diff tell the
 * applying side which fields to touch. A diff holds changes only, so the receiving list must
 * already hold the old state, unless all_fields put every field in. Most values pass through an
 * encoding on the way out and its decoding on the way in. The byte count built up alongside also
 * decides whether a diff is kept.
 */
#include "orvn_model/SourceStateSynchroniser.h"

#include <algorithm>
#include <cstring>

#include <juce_core/juce_core.h>

#include "orvn_model/Source_quantisation.h"

namespace zk::orvane::model
{
namespace q = quantisation;

namespace
{
    // Header of one carried field: type byte and 16-bit id.
    constexpr int field_header_bytes = 3;

    bool within_unit_range (double value)
    {
        return value >= -1.0 && value <= 1.0;
    }

    bool within_unit_cube (const Position& p)
    {
        return within_unit_range (p.x) && within_unit_range (p.y) && within_unit_range (p.z);
    }

    // The text before the first NUL: the renderer keeps names in NUL-padded buffers.
    std::string_view visible_name (const std::string& name)
    {
        // The view points into name, so it is valid only as long as that string lives unchanged.
        return std::string_view (name.c_str());
    }

    void write_name_in_place (std::string& target, const std::string& name)
    {
        const auto size = target.size();
        jassert (size == 128);
        // Clearing the whole buffer first leaves no tail of a longer old name behind the new one;
        // the string keeps its size.
        std::fill (target.begin(), target.end(), '\0');
        // Without this, the copy below would have no room even for its terminating NUL.
        if (size == 0)
            return;
        juce::CharPointer_UTF8 destination (target.data());
        // The limit includes the terminator: 128 bytes take at most 127 bytes of text, cut between
        // UTF-8 characters, not inside one.
        juce::CharacterFunctions::copyWithDestByteLimit (destination, juce::CharPointer_UTF8 (name.c_str()), size);
    }
} // namespace

// Adds to bytes without resetting it. Each field set here must add a non-zero amount, because
// computeDiffs drops a diff whose count stayed at 0. Comparisons use the values before encoding,
// and a NaN differs from itself, so it is sent every time.
SourceDiff SourceStateSynchroniser::computeDiff (
    const Source& old, const Source& now, int source_index, bool all_fields, int& bytes)
{
    SourceDiff diff;
    diff.source_index = static_cast<int16_t> (source_index);

    if (all_fields || now.channel != old.channel)
    {
        diff.__set_channel (static_cast<int16_t> (now.channel));
        bytes += 3;
    }

    if (all_fields || now.name != old.name)
    {
        const auto name = visible_name (now.name);
        diff.__set_name (std::string (name));
        // The extra 1 makes a name changed to empty still count as a change.
        bytes += static_cast<int> (name.size()) + 1;
    }

    const auto& p = now.position;
    const auto& o = old.position;
    if (all_fields || p.x != o.x || p.y != o.y || p.z != o.z)
    {
        // All three coordinates decide the form, not just the changed ones: if x moves while y
        // rests at 1.5, the full position is sent. NaN fails the range test and goes the same way.
        // If only x moves inside the cube, the compact form adds 3 + 3 = 6 bytes.
        if (within_unit_cube (p))
        {
            auto& compact = diff.position;
            if (all_fields || p.x != o.x)
            {
                compact.__set_x (q::encode_position (p.x));
                bytes += field_header_bytes;
            }
            if (all_fields || p.y != o.y)
            {
                compact.__set_y (q::encode_position (p.y));
                bytes += field_header_bytes;
            }
            if (all_fields || p.z != o.z)
            {
                compact.__set_z (q::encode_position (p.z));
                bytes += field_header_bytes;
            }
            // The axes were filled through a reference, which leaves this flag unset; applyDiff
            // would skip the position without it.
            diff.__isset.position = true;
            bytes += 3;
        }
        else
        {
            diff.__set_full_position (p);
            bytes += 25 + 3;
        }
    }

    const auto& c = now.colour;
    const auto& oc = old.colour;
    if (all_fields || c.red != oc.red || c.green != oc.green || c.blue != oc.blue)
    {
        diff.__set_colour (q::pack_colour (c.red, c.green, c.blue));
        bytes += 5;
    }

    if (all_fields || now.gain != old.gain)
    {
        diff.__set_gain (q::encode_gain (now.gain));
        bytes += 3;
    }
    if (all_fields || now.lfe != old.lfe)
    {
        diff.__set_lfe (q::encode_lfe (now.lfe));
        bytes += 3;
    }
    if (all_fields || now.volume_attenuation != old.volume_attenuation)
    {
        diff.__set_volume_attenuation (q::encode_volume_attenuation (now.volume_attenuation));
        bytes += 3;
    }
    if (all_fields || now.presence_attenuation != old.presence_attenuation)
    {
        diff.__set_presence_attenuation (q::encode_presence_attenuation (now.presence_attenuation));
        bytes += 3;
    }
    if (all_fields || now.direct_output_channel != old.direct_output_channel)
    {
        diff.__set_direct_output_channel (static_cast<int16_t> (now.direct_output_channel));
        bytes += 3;
    }
    return diff;
}

// Fields absent from the diff keep their value in source.
void SourceStateSynchroniser::applyDiff (Source& source, const SourceDiff& diff, int channel_offset)
{
    jassert (channel_offset >= 0);

    if (diff.__isset.name)
        write_name_in_place (source.name, diff.name);

    if (diff.__isset.position)
    {
        const auto& compact = diff.position;
        if (compact.__isset.x)
            source.position.x = q::decode_position (compact.x);
        if (compact.__isset.y)
            source.position.y = q::decode_position (compact.y);
        if (compact.__isset.z)
            source.position.z = q::decode_position (compact.z);
    }
    // Applied after the compact form, so it wins if a diff carries both.
    if (diff.__isset.full_position)
    {
        source.position.x = diff.full_position.x;
        source.position.y = diff.full_position.y;
        source.position.z = diff.full_position.z;
    }

    if (diff.__isset.channel)
    {
        jassert (diff.channel >= 0);
        // The diff's channel is relative to channel_offset: channel 3 with offset 64 becomes 67.
        // The direct output channel below is taken without the offset.
        source.channel = channel_offset + diff.channel;
    }
    else
    {
        // A diff without a channel is meant for a source that already holds one.
        jassert (source.channel >= 0);
    }

    if (diff.__isset.colour)
    {
        source.colour.red = q::unpack_colour_component (diff.colour, 16);
        source.colour.green = q::unpack_colour_component (diff.colour, 8);
        source.colour.blue = q::unpack_colour_component (diff.colour, 0);
    }
    if (diff.__isset.gain)
        source.gain = q::decode_gain (diff.gain);
    if (diff.__isset.lfe)
        source.lfe = q::decode_lfe (diff.lfe);
    if (diff.__isset.volume_attenuation)
        source.volume_attenuation = q::decode_volume_attenuation (diff.volume_attenuation);
    if (diff.__isset.presence_attenuation)
        source.presence_attenuation = q::decode_presence_attenuation (diff.presence_attenuation);
    if (diff.__isset.direct_output_channel)
        source.direct_output_channel = diff.direct_output_channel;
}

// Adds to the caller's bytes, so totals can run over several calls. Entries beyond the shorter
// list yield no diff.
std::vector<SourceDiff> SourceStateSynchroniser::computeDiffs (const std::vector<Source>& old,
                                                               const std::vector<Source>& now,
                                                               bool all_fields,
                                                               int& bytes)
{
    jassert (old.size() == now.size());
    const auto count = std::min (old.size(), now.size());

    std::vector<SourceDiff> diffs;
    for (std::size_t i = 0; i < count; ++i)
    {
        int diff_bytes = 0;
        auto diff = computeDiff (old[i], now[i], static_cast<int> (i), all_fields, diff_bytes);
        // The index alone does not count as a change, so an unchanged source is left out unless
        // all_fields is set.
        if (diff_bytes != 0)
        {
            diffs.push_back (std::move (diff));
            bytes += diff_bytes + 3;
        }
    }
    return diffs;
}

// Diffs are applied in order, so for a repeated index the later fields win.
void SourceStateSynchroniser::applyDiffs (std::vector<Source>& sources,
                                          const std::vector<SourceDiff>& diffs,
                                          int channel_offset)
{
    for (const auto& diff : diffs)
    {
        const auto index = static_cast<int> (diff.source_index);
        // A bad index skips that one diff; the rest still apply.
        if (index < 0 || index >= static_cast<int> (sources.size()))
        {
            jassertfalse;
            continue;
        }
        applyDiff (sources[static_cast<std::size_t> (index)], diff, channel_offset);
    }
}
} // namespace zk::orvane::model
