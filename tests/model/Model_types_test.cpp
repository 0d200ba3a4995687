/*
 * Checks how the generated Thrift types print, encode, decode and compare. Most cases feed
 * hand-written bytes to decode, or compare the output of encode with them, so a changed field id,
 * type or default shows up as a byte or text mismatch. In these bytes a field is a type byte, a
 * two-byte big-endian id and its value, and a zero type byte ends the struct. The later cases do
 * the same for the hrtf types, whose fields are required.
 */
#include <cmath>
#include <limits>
#include <sstream>

#include <gen-cpp/hrtf_types.h>
#include <gen-cpp/orvane_types.h>
#include <gmock/gmock.h>
#include <thrift/protocol/TProtocolException.h>

#include "model/Model_test_support.h"

using namespace zk::orvane::model;
using apache::thrift::protocol::TProtocolException;
using orvn_test::Bytes;
using orvn_test::decode;
using orvn_test::encode;
using orvn_test::text_of;

TEST (ModelTypes, text_forms_of_defaults)
{
    EXPECT_EQ (text_of (Source()),
               "Source(name=, position=Position(x=0, y=0, z=0), channel=-1, colour=Colour(red=1, green=1, blue=1), "
               "gain=1, lfe=0, volume_attenuation=0, presence_attenuation=0, direct_output_channel=-1)");

    // Optional fields print as <null> until they are set. source_index is required, has no such
    // flag and prints its value.
    SourceDiff diff;
    diff.source_index = 3;
    EXPECT_EQ (text_of (diff),
               "SourceDiff(name=<null>, position=<null>, channel=<null>, colour=<null>, gain=<null>, lfe=<null>, "
               "volume_attenuation=<null>, presence_attenuation=<null>, source_index=3, direct_output_channel=<null>, "
               "full_position=<null>)");

    const std::string group =
        "Speaker_group(speakers=[], lowcut_frequency=0, highcut_frequency=0, attenuation_factor=0)";
    EXPECT_EQ (text_of (Speaker_setup()),
               "Speaker_setup(groups=[" + group + ", " + group + ", " + group +
                   "], render_method=HRTF, hrtf_settings=HRTFSettings(dataset=MIT-KEMAR-NRM, num_azimuths=8, "
                   "num_elevations=3, use_negative_elevations=0))");
}

TEST (ModelTypes, doubles_print_with_seventeen_significant_digits)
{
    // Seventeen significant digits are enough to restore a double exactly, so 0.1 shows the digits
    // of its nearest double, while 80 gains no trailing zeros.
    const std::vector<std::pair<double, std::string>> cases{
        {1.0, "1"},
        {80.0, "80"},
        {0.1, "0.10000000000000001"},
        {-2.5, "-2.5"},
        {1e-20, "9.9999999999999995e-21"},
    };
    for (const auto& [value, text] : cases)
    {
        Position p;
        p.x = value;
        EXPECT_EQ (text_of (p), "Position(x=" + text + ", y=0, z=0)") << value;
    }
}

TEST (ModelTypes, source_diff_encoding_and_required_index)
{
    SourceDiff diff;
    diff.source_index = 3;
    // 06 is the i16 type, 00 09 the field id, 00 03 the value and the last 00 the stop. Unset
    // optional fields leave no bytes at all.
    EXPECT_EQ (encode (diff), (Bytes{0x06, 0x00, 0x09, 0x00, 0x03, 0x00}));

    try
    {
        // A lone stop byte is a valid empty struct, so the failure comes from the check for
        // required fields and not from running out of input.
        decode<SourceDiff> (Bytes{0x00});
        FAIL() << "a diff without source_index decoded";
    }
    catch (const TProtocolException& e)
    {
        EXPECT_EQ (e.getType(), TProtocolException::INVALID_DATA);
        EXPECT_STREQ (e.what(), "TProtocolException: Invalid data");
    }

    // The same byte decodes here, because no field of CompactPosition is required.
    const auto compact = decode<CompactPosition> (Bytes{0x00});
    EXPECT_FALSE (compact.__isset.x || compact.__isset.y || compact.__isset.z);
}

TEST (ModelTypes, enum_values_outside_the_enum_survive_and_print_as_numbers)
{
    // Field 2 (i32) = 1, a render method that has no name.
    const auto setup = decode<Speaker_setup> (Bytes{0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00});
    EXPECT_EQ (static_cast<int> (setup.render_method), 1);
    EXPECT_THAT (text_of (setup), testing::HasSubstr ("render_method=1,"));
    // 03 E8 is 1000, far beyond the named values, and is stored just as 1 was.
    const auto far_out = decode<Speaker_setup> (Bytes{0x08, 0x00, 0x02, 0x00, 0x00, 0x03, 0xE8, 0x00});
    EXPECT_EQ (static_cast<int> (far_out.render_method), 1000);
    EXPECT_THAT (text_of (far_out), testing::HasSubstr ("render_method=1000,"));
    EXPECT_EQ (to_string (Render_method::HRTF_INTERNAL_BCAP), "HRTF_INTERNAL_BCAP");
    EXPECT_EQ (to_string (static_cast<Speaker_type::type> (7)), "7");
}

TEST (ModelTypes, list_fields_are_replaced_or_kept)
{
    // An empty groups list replaces the three defaults; a missing field keeps them.
    const auto emptied = decode<Speaker_setup> (Bytes{0x0F, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_TRUE (emptied.groups.empty());
    // The list above had element type 0C (struct) and a count of 0. Here the field header itself
    // is absent, so the constructor's defaults are never touched.
    const auto kept = decode<Speaker_setup> (Bytes{0x00});
    EXPECT_EQ (kept.groups.size(), 3u);
}

TEST (ModelTypes, unknown_ids_and_wrong_wire_types_are_skipped)
{
    const Bytes with_unused_id = {0x0B, 0x00, 0x09, 0x00, 0x00, 0x00, 0x02, 'h', 'i',       // field 9: string
                                  0x0B, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,                 // channel sent as a string
                                  0x04, 0x00, 0x05, 0x3F, 0xE0, 0,    0,    0,   0,   0, 0, // gain = 0.5
                                  0x00};
    // Skipping must use up exactly the length of each unwanted value. If the two bytes of "hi" or
    // the empty string were miscounted, the gain field behind them would be misread.
    const auto source = decode<Source> (with_unused_id);
    EXPECT_EQ (source.channel, -1);
    EXPECT_EQ (source.gain, 0.5);
    EXPECT_EQ (source.name, "");
}

TEST (ModelTypes, source_equality_compares_values_not_flags)
{
    Source original;
    original.name = "Vox";
    original.position.x = -0.25;
    original.channel = 4;
    original.colour.green = 0.5;
    original.direct_output_channel = 9;

    // Plain assignment leaves the __isset flags of original clear, while decoding sets them for
    // fields found on the wire. The two objects thus differ in flags and must still be equal.
    const auto copy = decode<Source> (encode (original));
    EXPECT_TRUE (copy.__isset.name && copy.__isset.position && copy.__isset.colour);
    EXPECT_TRUE (copy == original);

    // Fields compare as doubles do: -0.0 equals 0.0, and below a NaN gain makes a source unequal
    // even to itself.
    Source negative_zero;
    negative_zero.lfe = -0.0;
    EXPECT_TRUE (negative_zero == Source());

    Source not_a_number;
    not_a_number.gain = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE (not_a_number == not_a_number);

    Source renamed = original;
    renamed.name = "Vox2";
    EXPECT_FALSE (renamed == original);
}

TEST (ModelTypes, repeated_automation_time_keeps_the_later_list)
{
    // Two entries for t = 0.0: one diff for source 1, then one for source 2.
    const Bytes bytes = {0x0D, 0x00, 0x02, 0x04, 0x0F, 0x00, 0x00, 0x00, 0x02, // map<double, list>, 2 entries
                         0,    0,    0,    0,    0,    0,    0,    0,    0x0C, 0x00, 0x00, 0x00, 0x01,
                         0x06, 0x00, 0x09, 0x00, 0x01, 0x00, 0,    0,    0,    0,    0,    0,    0,
                         0,    0x0C, 0x00, 0x00, 0x00, 0x01, 0x06, 0x00, 0x09, 0x00, 0x02, 0x00, 0x00};
    // Both keys are eight zero bytes, so the second entry lands on the element made by the first.
    // Its list is cleared before reading, which leaves the diff for source 2 alone and not both.
    const auto frame = decode<AutomationFrame> (bytes);
    ASSERT_EQ (frame.diffs.size(), 1u);
    const auto& diffs = frame.diffs.at (0.0);
    ASSERT_EQ (diffs.size(), 1u);
    EXPECT_EQ (diffs[0].source_index, 2);
}

TEST (ModelTypes, automation_round_trips_in_key_order)
{
    SceneAutomation automation;
    for (double time : {2.0, 0.5, 1.0})
    {
        SourceDiff diff;
        diff.source_index = static_cast<int16_t> (time * 2);
        // The setter also raises the __isset flag; a plain assignment to gain would not be
        // encoded. Time 0.5 gives source_index 1 and gain 50.
        diff.__set_gain (static_cast<int16_t> (time * 100));
        automation.frames[time].diffs[time].push_back (diff);
    }
    const auto decoded = decode<SceneAutomation> (encode (automation));
    EXPECT_EQ (decoded, automation);
    // The times went in as 2.0, 0.5, 1.0, yet 0.5 prints first because the map is sorted by key.
    EXPECT_THAT (text_of (decoded),
                 testing::StartsWith ("SceneAutomation(frames={0.5: AutomationFrame(diffs={0.5: [SourceDiff("));
}

TEST (HrtfTypes, every_field_is_required)
{
    hrtf::PolarCoordinate coordinate;
    coordinate.azimuth = -30;
    coordinate.elevation = 15;
    coordinate.radius = 1;
    const auto encoded = encode (coordinate);
    // Drop the radius field (11 bytes) but keep the field stop.
    Bytes without_radius (encoded.begin(), encoded.end() - 12);
    // The radius field is a type byte, a two-byte id and an eight-byte double. Cutting 12 bytes
    // took the old stop with it, so without this one the decoder would fail on truncated input and
    // not on the missing field.
    without_radius.push_back (0x00);
    EXPECT_THROW (decode<hrtf::PolarCoordinate> (without_radius), TProtocolException);

    EXPECT_EQ (text_of (coordinate), "PolarCoordinate(azimuth=-30, elevation=15, radius=1)");
}

TEST (HrtfTypes, dataset_round_trips_and_skips_unknown_fields)
{
    hrtf::Dataset dataset;
    dataset.specs.sampleRate = 44100.0;
    dataset.specs.filterType = "minimum phase";
    dataset.specs.max_delay = 0.0009750566893424037;
    for (int i = 0; i < 3; ++i)
    {
        hrtf::HRIR hrir;
        hrir.position.azimuth = 15.0 * i;
        hrir.position.radius = 1.0;
        hrir.sample_start = 128 * i;
        hrir.sample_count = 128;
        hrir.delay_left = 0.0001 * i;
        dataset.data.push_back (hrir);
    }

    auto bytes = encode (dataset);
    // Comparing the re-encoded bytes covers all the written fields at once, including those left
    // at their defaults.
    EXPECT_EQ (encode (decode<hrtf::Dataset> (bytes)), bytes);

    // An extra list<i32> field with id 9 in front of the specs is skipped.
    const Bytes extra = {0x0F, 0x00, 0x09, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
    // The 12 bytes are a field header (3), element type and count (5) and one i32 (4). The skip
    // has to walk the list's elements to find the start of the specs.
    bytes.insert (bytes.begin(), extra.begin(), extra.end());
    const auto decoded = decode<hrtf::Dataset> (bytes);
    EXPECT_EQ (decoded.data.size(), 3u);
    EXPECT_EQ (decoded.specs.max_delay, 0.0009750566893424037);
    EXPECT_THAT (text_of (decoded),
                 testing::StartsWith ("Dataset(specs=Specs(sampleRate=44100, filterType=minimum phase,"));
}
