/*
 * Checks how the difference between two source states is computed, counted in bytes, quantised to
 * 16-bit codes and applied to a target. Most cases call computeDiff on an old and a new state,
 * look at the flags, codes and byte count of the diff, and then hand it to applyDiff on a separate
 * target. The quantisation functions are also tested directly, since their clamping and rounding
 * decide what a target ends up with. Targets use fixed 128-byte names, which applyDiff must
 * overwrite in place.
 */
#include <cmath>
#include <limits>

#include <gmock/gmock.h>

#include "orvn_model/SourceStateSynchroniser.h"
#include "orvn_model/Source_quantisation.h"

using namespace zk::orvane::model;
namespace q = zk::orvane::model::quantisation;

namespace
{
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The renderer's source slots: names live in exactly 128 bytes of NUL-padded storage.
Source slot_source (const std::string& name = {})
{
    // The defaults come from Source except for the channel, which is 0 here and not -1.
    Source source;
    source.name = std::string (128, '\0');
    // Copies over the padding without changing the size, so name must not be longer than 128
    // bytes.
    std::copy (name.begin(), name.end(), source.name.begin());
    source.channel = 0;
    return source;
}

// c_str() is read up to the first NUL, which drops the padding and whatever lies behind it.
std::string visible (const std::string& name)
{
    return std::string (name.c_str());
}
} // namespace

TEST (SourceStateSynchroniser, equal_sources_carry_nothing)
{
    const auto source = slot_source ("Kick");
    // The count is added to and not reset, so a non-zero start shows that an empty diff adds
    // nothing.
    int bytes = 17;
    const auto diff = SourceStateSynchroniser::computeDiff (source, source, 4, false, bytes);
    EXPECT_EQ (bytes, 17);
    // The index is filled in even when nothing differs, because a diff cannot be encoded without
    // it.
    EXPECT_EQ (diff.source_index, 4);
    SourceDiff nothing;
    nothing.source_index = 4;
    EXPECT_EQ (diff, nothing);
}

TEST (SourceStateSynchroniser, all_fields_carry_everything)
{
    auto source = slot_source ("Bass");
    source.channel = 2;
    source.position.x = 0.5;
    source.colour.red = 0.0;
    int bytes = 0;
    // Old and new are the same object, so whatever the diff carries comes from the all-fields flag
    // and not from a change.
    const auto diff = SourceStateSynchroniser::computeDiff (source, source, 2, true, bytes);
    // The 4 is the text of "Bass"; the 36 covers the rest.
    EXPECT_EQ (bytes, 36 + 4);
    EXPECT_TRUE (diff.__isset.channel && diff.__isset.name && diff.__isset.position && diff.__isset.colour &&
                 diff.__isset.gain && diff.__isset.lfe && diff.__isset.volume_attenuation &&
                 diff.__isset.presence_attenuation && diff.__isset.direct_output_channel);
    EXPECT_TRUE (diff.position.__isset.x && diff.position.__isset.y && diff.position.__isset.z);
    EXPECT_FALSE (diff.__isset.full_position);
    EXPECT_EQ (diff.name, "Bass");
    // Red sits in the top byte: red 0 with green and blue at 1 gives 00, FF, FF.
    EXPECT_EQ (diff.colour, 0x00FFFF);

    // 3.0 does not fit the compact range of -1 to 1, so the position goes in full, which counts 16
    // bytes more.
    source.position.z = 3.0;
    bytes = 0;
    SourceStateSynchroniser::computeDiff (source, source, 2, true, bytes);
    EXPECT_EQ (bytes, 52 + 4);
}

TEST (SourceStateSynchroniser, one_moved_component)
{
    auto old = slot_source();
    old.position.x = 0.25;
    auto now = old;
    now.position.x = 0.5;
    int bytes = 0;
    const auto diff = SourceStateSynchroniser::computeDiff (old, now, 0, false, bytes);
    EXPECT_EQ (bytes, 6);
    EXPECT_TRUE (diff.__isset.position);
    EXPECT_TRUE (diff.position.__isset.x);
    EXPECT_FALSE (diff.position.__isset.y || diff.position.__isset.z);
    // On a scale of 65535 steps from -1 to 1, 0.5 lies 49151.25 steps up. Less 32768 that is
    // 16383.25, and the fraction is lost.
    EXPECT_EQ (diff.position.x, 16383);

    auto target = old;
    // A y that neither old nor now has, so the check below shows that applyDiff leaves components
    // without a flag alone.
    target.position.y = 0.75;
    SourceStateSynchroniser::applyDiff (target, diff, 0);
    // Decoding gives 2 * 49151 / 65535 - 1 = 0.49999237, not the 0.5 that was sent.
    EXPECT_NEAR (target.position.x, 0.49999237, 1e-8);
    EXPECT_EQ (target.position.y, 0.75);
}

TEST (SourceStateSynchroniser, quantisation_of_every_range)
{
    struct Case
    {
        // Only a label for failure messages.
        const char* field;
        int16_t (*encode) (double);
        double (*decode) (int16_t);
        double value;
        int16_t code;
    };
    const std::vector<Case> cases{
        {"position", q::encode_position, q::decode_position, -1.0, -32768},
        {"position", q::encode_position, q::decode_position, -0.5, -16384},
        {"position", q::encode_position, q::decode_position, 1.0, 32767},
        {"gain", q::encode_gain, q::decode_gain, 0.0, -32768},
        {"gain", q::encode_gain, q::decode_gain, 0.5, 0},
        {"gain", q::encode_gain, q::decode_gain, 1.0, 32767},
        {"lfe", q::encode_lfe, q::decode_lfe, 4.0, 32767},
        {"volume", q::encode_volume_attenuation, q::decode_volume_attenuation, 5.0, 32767},
        {"presence", q::encode_presence_attenuation, q::decode_presence_attenuation, 2.0, 32767},
        // Out of range: clamped, never wrapped.
        {"gain", q::encode_gain, q::decode_gain, 1.5, 32767},
        {"gain", q::encode_gain, q::decode_gain, -0.25, -32768},
        {"lfe", q::encode_lfe, q::decode_lfe, 10.0, 32767},
        {"volume", q::encode_volume_attenuation, q::decode_volume_attenuation, -1.0, -32768},
        {"presence", q::encode_presence_attenuation, q::decode_presence_attenuation, 1e12, 32767},
        {"position", q::encode_position, q::decode_position, 7.0, 32767},
        // Non-finite values: infinities clamp, NaN is the field's zero point.
        {"gain", q::encode_gain, q::decode_gain, infinity, 32767},
        {"lfe", q::encode_lfe, q::decode_lfe, -infinity, -32768},
        {"gain", q::encode_gain, q::decode_gain, not_a_number, -32768},
        {"lfe", q::encode_lfe, q::decode_lfe, not_a_number, -32768},
        {"volume", q::encode_volume_attenuation, q::decode_volume_attenuation, not_a_number, -32768},
        {"presence", q::encode_presence_attenuation, q::decode_presence_attenuation, not_a_number, -32768},
    };
    // The code must match exactly, since a wrapped or differently rounded value may be off by as
    // little as one step.
    for (const auto& c : cases)
        EXPECT_EQ (c.encode (c.value), c.code) << c.field << " " << c.value;

    // The ends of a range decode without error, so full gain or silence survives the trip
    // unchanged.
    EXPECT_EQ (q::decode_gain (32767), 1.0);
    EXPECT_EQ (q::decode_gain (-32768), 0.0);
    EXPECT_EQ (q::decode_lfe (32767), 4.0);
    EXPECT_EQ (q::decode_volume_attenuation (32767), 5.0);
    EXPECT_EQ (q::decode_presence_attenuation (32767), 2.0);
    EXPECT_EQ (q::decode_position (-32768), -1.0);
    EXPECT_EQ (q::decode_position (32767), 1.0);
    // The middle does not: 0.5 lies at 32767.5 steps, which encodes as 0, and 0 decodes as 32768 /
    // 65535.
    EXPECT_NEAR (q::decode_gain (0), 0.5000076, 1e-7);
}

TEST (SourceStateSynchroniser, colours_truncate_and_clamp)
{
    // 0.5 * 255 is 127.5, cut to 127 (7F) and not rounded up to 80.
    EXPECT_EQ (q::pack_colour (1.0, 0.5, 0.0), 0xFF7F00);
    // NaN becomes 0, and values beyond 0 to 1 go to the nearer end.
    EXPECT_EQ (q::pack_colour (not_a_number, 2.0, -1.0), 0x00FF00);
    EXPECT_EQ (q::pack_colour (infinity, -infinity, 1.0), 0xFF00FF);
    // The second argument is the bit shift, here 8 for green. The result is about 0.498, so a
    // half-bright colour does not return as exactly 0.5.
    EXPECT_EQ (q::unpack_colour_component (0xFF7F00, 8), 127.0 / 255.0);
}

TEST (SourceStateSynchroniser, positions_outside_the_unit_cube_travel_in_full)
{
    const auto old = slot_source();

    struct Case
    {
        double x, y, z;
    };
    // One component at a time is out of range or not finite. One such component is enough to send
    // all three in full.
    for (const auto& c : {Case{1.2, 0, 0}, Case{0, not_a_number, 0}, Case{0, 0, -infinity}})
    {
        auto now = old;
        now.position.x = c.x;
        now.position.y = c.y;
        now.position.z = c.z;
        int bytes = 0;
        const auto diff = SourceStateSynchroniser::computeDiff (old, now, 0, false, bytes);
        EXPECT_EQ (bytes, 28);
        EXPECT_TRUE (diff.__isset.full_position);
        EXPECT_FALSE (diff.__isset.position);

        auto applied = old;
        SourceStateSynchroniser::applyDiff (applied, diff, 0);
        // Full positions travel as doubles, so exact comparison is right here, unlike for compact
        // ones.
        EXPECT_EQ (applied.position.x, c.x);
        // NaN is unequal to itself, so it needs a test of its own.
        EXPECT_TRUE (applied.position.y == c.y || (std::isnan (c.y) && std::isnan (applied.position.y)));
        EXPECT_EQ (applied.position.z, c.z);
    }
}

TEST (SourceStateSynchroniser, full_position_wins_over_compact)
{
    SourceDiff diff;
    diff.source_index = 0;
    // Raised by hand because the setter below marks only x inside the compact position, not the
    // position within the diff.
    diff.__isset.position = true;
    diff.position.__set_x (32767);
    Position full;
    full.x = -3.0;
    // Both forms are now present and disagree: the compact x means 1.0, the full one -3.0.
    diff.__set_full_position (full);
    auto source = slot_source();
    SourceStateSynchroniser::applyDiff (source, diff, 0);
    EXPECT_EQ (source.position.x, -3.0);
}

TEST (SourceStateSynchroniser, changes_below_one_step_are_still_carried)
{
    auto old = slot_source();
    old.gain = 0.5;
    auto now = old;
    // One gain step is 1 / 65535, about 0.000015, so this change of 0.0000001 encodes to the same
    // code as before. The states are compared as doubles and not as codes, so the gain is still
    // sent.
    now.gain = 0.5000001;
    int bytes = 0;
    const auto diff = SourceStateSynchroniser::computeDiff (old, now, 0, false, bytes);
    EXPECT_TRUE (diff.__isset.gain);
    EXPECT_EQ (diff.gain, 0);
    EXPECT_EQ (bytes, 3);
}

TEST (SourceStateSynchroniser, names_are_cut_at_character_boundaries_in_place)
{
    struct Case
    {
        const char* what;
        std::string name;
        std::string kept;
    };
    const std::string ascii_200 (200, 'a');
    const std::string straddling = std::string (126, 'b') + "\xE2\x82\xAC"; // the euro sign would need bytes 126..128
    // At most 127 bytes are kept, so the last of the 128 stays NUL. In the second case 126 letters
    // and three bytes make 129; keeping 127 would leave the first byte of the character alone, so
    // the cut goes back to 126.
    const std::vector<Case> cases{
        {"200 ASCII characters", ascii_200, std::string (127, 'a')},
        {"multi-byte character across byte 127", straddling, std::string (126, 'b')},
        {"fits", "Gitarre \xC3\xBC", "Gitarre \xC3\xBC"},
    };
    for (const auto& c : cases)
    {
        auto old = slot_source();
        Source now = old;
        now.name = c.name;
        int bytes = 0;
        const auto diff = SourceStateSynchroniser::computeDiff (old, now, 0, false, bytes);
        // The diff carries the whole name. Shortening happens in applyDiff, where the storage is
        // limited.
        EXPECT_EQ (diff.name, c.name) << c.what;

        auto target = slot_source ("previous name");
        // The address is remembered to show that the name was overwritten and that the string
        // never moved to new storage.
        const auto* storage = target.name.data();
        SourceStateSynchroniser::applyDiff (target, diff, 0);
        EXPECT_EQ (target.name.size(), 128u) << c.what;
        EXPECT_EQ (target.name.data(), storage) << c.what;
        EXPECT_EQ (visible (target.name), c.kept) << c.what;
        // Looks behind the visible end: "previous name" has 13 bytes and the third new name 10, so
        // its last three letters would remain unless they are cleared.
        EXPECT_EQ (target.name.find_first_not_of ('\0', c.kept.size()), std::string::npos) << c.what;
    }

    Source long_name = slot_source();
    long_name.name = ascii_200;
    int bytes = 0;
    SourceStateSynchroniser::computeDiff (slot_source(), long_name, 0, false, bytes);
    // A name counts one byte more than its text: 1 + 200.
    EXPECT_EQ (bytes, 201);

    // Only the text before the padding travels.
    bytes = 0;
    const auto diff = SourceStateSynchroniser::computeDiff (slot_source(), slot_source ("Horn"), 0, false, bytes);
    EXPECT_EQ (diff.name, "Horn");
    EXPECT_EQ (bytes, 5);
}

TEST (SourceStateSynchroniser, channels_and_offsets)
{
    for (const auto& [offset, expected] : {std::pair{0, 3}, std::pair{8, 11}})
    {
        auto old = slot_source();
        auto now = old;
        now.channel = 3;
        // Equal to the default that old already has, so no change is seen and the target's 5 must
        // survive.
        now.direct_output_channel = -1;
        int bytes = 0;
        const auto diff = SourceStateSynchroniser::computeDiff (old, now, 3, false, bytes);
        auto target = slot_source();
        target.direct_output_channel = 5;
        // The offset is added to the carried channel: 3 + 8 gives 11.
        SourceStateSynchroniser::applyDiff (target, diff, offset);
        EXPECT_EQ (target.channel, expected);
        EXPECT_EQ (target.direct_output_channel, 5) << "not carried, left alone";
    }

    auto old = slot_source();
    auto now = old;
    // A changed negative value is carried like any other and arrives as -2.
    now.direct_output_channel = -2;
    int bytes = 0;
    const auto diff = SourceStateSynchroniser::computeDiff (old, now, 0, false, bytes);
    auto target = slot_source();
    SourceStateSynchroniser::applyDiff (target, diff, 0);
    EXPECT_EQ (target.direct_output_channel, -2);
}

TEST (SourceStateSynchroniser, lists_of_sources)
{
    std::vector<Source> old (256, slot_source());
    for (int i = 0; i < 256; ++i)
        old[static_cast<std::size_t> (i)].channel = i;
    auto now = old;
    now[7].gain = 0.25;
    now[200].lfe = 1.0;
    now[200].presence_attenuation = 0.5;

    int bytes = 100;
    // The 254 sources without a change produce no entry, so position in the result is not the
    // source index; source_index has to be used.
    const auto diffs = SourceStateSynchroniser::computeDiffs (old, now, false, bytes);
    ASSERT_EQ (diffs.size(), 2u);
    EXPECT_EQ (diffs[0].source_index, 7);
    EXPECT_EQ (diffs[1].source_index, 200);
    // The list adds to the caller's count of 100: 3 for the gain of source 7 and 12 for the two
    // fields of source 200.
    EXPECT_EQ (bytes, 100 + 3 + 6 + 6);

    SourceDiff stray;
    // Beyond the 256 sources. Such a diff must be passed over without ending the loop, so it is
    // placed before the one for source 200.
    stray.source_index = 300;
    stray.__set_gain (0);
    const std::vector<SourceDiff> extra{diffs[0], stray, diffs[1]};
    auto applied = old;
    SourceStateSynchroniser::applyDiffs (applied, extra, 0);
    // The tolerance covers one step of each range; the widest here is lfe with 4 / 65535, about
    // 0.00006.
    EXPECT_NEAR (applied[7].gain, 0.25, 1e-4);
    EXPECT_NEAR (applied[200].lfe, 1.0, 1e-4);
    EXPECT_NEAR (applied[200].presence_attenuation, 0.5, 1e-4);
    EXPECT_EQ (applied[0].gain, 1.0);
}

TEST (SourceStateSynchroniser, all_fields_diff_moves_one_source_onto_another)
{
    Source from = slot_source ("Lead");
    from.channel = 1;
    from.position = Position();
    from.position.x = -1.0;
    from.position.z = 1.0;
    from.colour.blue = 0.0;
    from.gain = 0.0;
    from.volume_attenuation = 5.0;
    from.direct_output_channel = 12;
    int bytes = 0;
    // The old state has no influence when all fields are asked for, so a default Source will do.
    const auto diff = SourceStateSynchroniser::computeDiff (Source(), from, 1, true, bytes);

    auto to = slot_source();
    // Differs from the 1 being sent, so the check below cannot pass by chance.
    to.channel = -1;
    SourceStateSynchroniser::applyDiff (to, diff, 0);
    EXPECT_EQ (visible (to.name), "Lead");
    EXPECT_EQ (to.channel, 1);
    // Exact comparison works because the chosen values are ends of their ranges, which decode
    // without error; a middle value such as a gain of 0.5 would not.
    EXPECT_EQ (to.position.x, -1.0);
    EXPECT_EQ (to.position.z, 1.0);
    EXPECT_EQ (to.colour.blue, 0.0);
    EXPECT_EQ (to.gain, 0.0);
    EXPECT_EQ (to.volume_attenuation, 5.0);
    EXPECT_EQ (to.direct_output_channel, 12);
}
