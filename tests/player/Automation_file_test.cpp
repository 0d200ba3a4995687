/*
 * Checks how automation takes are encoded to files, decoded again and held by a cache, and how
 * damaged files are refused. A take is built in memory, written through the cache's store or as
 * encoded bytes put straight into a temporary folder, then read back and compared as a whole.
 * Where disk and memory may differ, a second, fresh cache shows what the file itself holds. The
 * zlib and Thrift helpers build broken input by hand, such as other containers or impossible
 * counts. Two parameterised suites run one test body each over tables of file changes and of
 * broken files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <zlib.h>

#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Automation_codec.h"
#include "common/Failing_file_system.h"
#include "common/Log_capture.h"
#include "player/Automation_samples.h"

namespace
{
namespace model = zk::orvane::model;
using apache::thrift::transport::TMemoryBuffer;
template <typename T> using Compact = apache::thrift::protocol::TCompactProtocolT<T>;

// The sign and size of `window_bits` choose the container: 15 gives a zlib stream, 15 + 16 a gzip
// stream and -15 raw deflate without header or checksum.
std::string deflate_with (const std::string& data, int window_bits)
{
    z_stream stream{};
    deflateInit2 (&stream, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream, so the single Z_FINISH call below
    // has room to complete; the string is then cut to the bytes really written.
    std::string out (deflateBound (&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (data.data()));
    stream.avail_in = static_cast<uInt> (data.size());
    stream.next_out = reinterpret_cast<Bytef*> (out.data());
    stream.avail_out = static_cast<uInt> (out.size());
    deflate (&stream, Z_FINISH);
    out.resize (stream.total_out);
    deflateEnd (&stream);
    return out;
}

// Zeros deflated with the zlib wrapper, fed in pieces so that the test never holds them.
std::string deflated_zeros (std::size_t count)
{
    z_stream stream{};
    deflateInit2 (&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<char> zeros (std::size_t{1} << 20, 0);
    std::string out;
    char chunk[65536];
    // One block of 2^20 zeros is fed again and again: a count of 2^30 takes 1024 rounds. Only the
    // round that reaches `count` passes Z_FINISH, which writes the end of the stream; with a count
    // of zero the loop never runs and the result is empty.
    for (std::size_t fed = 0; fed < count;)
    {
        const auto part = std::min (zeros.size(), count - fed);
        fed += part;
        stream.next_in = reinterpret_cast<Bytef*> (zeros.data());
        stream.avail_in = static_cast<uInt> (part);
        // A completely filled chunk may mean that more output is pending, so deflate runs again
        // until it leaves room. In the last round, room left over means that the stream has ended.
        do
        {
            stream.next_out = reinterpret_cast<Bytef*> (chunk);
            stream.avail_out = sizeof (chunk);
            deflate (&stream, fed == count ? Z_FINISH : Z_NO_FLUSH);
            out.append (chunk, sizeof (chunk) - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd (&stream);
    return out;
}

// Returns an empty string when the data is no zlib stream or inflates to more than the 64 MiB set
// aside here, so callers must check for emptiness before using the content.
std::string inflate_whole (const std::string& data)
{
    std::string out (std::size_t{64} << 20, '\0');
    auto size = static_cast<uLongf> (out.size());
    if (uncompress (
            reinterpret_cast<Bytef*> (out.data()), &size, reinterpret_cast<const Bytef*> (data.data()), data.size()) !=
        Z_OK)
        return {};
    out.resize (size);
    return out;
}

// Compact-protocol bytes written by hand: the field headers and values of a broken struct.
std::string compact_bytes (const std::function<void (Compact<TMemoryBuffer>&)>& write)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    Compact<TMemoryBuffer> protocol (buffer);
    write (protocol);
    return buffer->getBufferAsString();
}

// The smallest take that still tells two takes apart: one frame with one entry, both keyed by
// `time`, holding one diff for source 0. The position goes in through its `__set_` method so that
// the field is also marked as present; a bare assignment to an optional Thrift field would not be
// written.
model::SceneAutomation one_source_at (double time, double x)
{
    model::SceneAutomation automation;
    model::SourceDiff diff;
    diff.source_index = 0;
    model::Position position;
    position.x = x;
    diff.__set_full_position (position);
    automation.frames[time].diffs[time].push_back (diff);
    return automation;
}

std::string serialise (const model::SceneAutomation& automation)
{
    return compact_bytes ([&] (auto& protocol) { automation.write (&protocol); });
}

// Gives each test a folder and an empty cache of its own. The TemporaryFile only picks an unused
// path; SetUp makes a directory there, and TearDown removes it with its content, which a plain
// file deletion would not do.
class Automation_file : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

    // Puts bytes on disk behind the cache's back. Not for empty content: replaceWithData deletes
    // the file when given zero bytes. A failed assertion here ends only this helper, and the
    // calling test runs on with the failure recorded.
    void write (const juce::File& target, const std::string& bytes) const
    {
        ASSERT_TRUE (target.replaceWithData (bytes.data(), bytes.size()));
    }

    juce::TemporaryFile folder;
    zk::Automation_cache cache;

    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

TEST_F (Automation_file, stored_automation_reads_back_equal_in_a_fresh_cache)
{
    const auto take = orvn_test::moving_sources (8, 2.0, 1.0);
    const auto target = file ("Take.ORVNAutomation");
    EXPECT_EQ (cache.store (target, take), "");

    // This cache has no entry from the store above, so equality here proves the file and not the
    // memory of the first cache.
    zk::Automation_cache fresh;
    EXPECT_EQ (*fresh.read (target), take);
    EXPECT_TRUE (fresh.contains (target));
}

TEST_F (Automation_file, file_is_one_zlib_stream_of_one_compact_struct_ending_in_its_stop_field)
{
    const auto take = orvn_test::moving_sources (4, 1.0);
    const auto target = file ("Take.ORVNAutomation");
    ASSERT_EQ (cache.store (target, take), "");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 2u);
    // The two bytes of a zlib header: 0x78 stands for deflate with a 32 KiB window, and 0xDA marks
    // the highest compression level without a preset dictionary.
    EXPECT_EQ (static_cast<uint8_t> (bytes[0]), 0x78);
    EXPECT_EQ (static_cast<uint8_t> (bytes[1]), 0xDA);

    const auto content = inflate_whole (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    ASSERT_FALSE (content.empty());
    // In the compact protocol a struct ends with a stop field, a single zero byte, so the
    // outermost struct's stop must be the last byte of the content.
    EXPECT_EQ (content.back(), '\0');
    // OBSERVE makes the buffer read from `content` without copying it, so `content` must outlive
    // the buffer and stay unchanged while it is decoded.
    auto buffer = std::make_shared<TMemoryBuffer> (reinterpret_cast<uint8_t*> (const_cast<char*> (content.data())),
                                                   static_cast<uint32_t> (content.size()),
                                                   TMemoryBuffer::OBSERVE);
    Compact<TMemoryBuffer> protocol (buffer);
    model::SceneAutomation decoded;
    decoded.read (&protocol);
    // Nothing may follow the struct: a decoder that stops at the stop field would not notice
    // leftover bytes by itself.
    EXPECT_EQ (buffer->available_read(), 0u);
    EXPECT_EQ (decoded, take);

    // The first entry of the first frame describes every source with all fields.
    const auto& first = decoded.frames.begin()->second.diffs.begin()->second;
    ASSERT_EQ (first.size(), 4u);
    for (const auto& diff : first)
        EXPECT_TRUE (diff.__isset.name && diff.__isset.position && diff.__isset.channel && diff.__isset.colour &&
                     diff.__isset.gain && diff.__isset.lfe && diff.__isset.volume_attenuation &&
                     diff.__isset.presence_attenuation && diff.__isset.direct_output_channel);
}

// How a file changes on disk between two reads of its path.
struct Change_case
{
    const char* name;
    std::function<void (const juce::File& target, const std::string& bytes)> change;
};

const Change_case change_cases[] = {
    {"replaced_by_a_rename",
     [] (const juce::File& target, const std::string& bytes) { target.replaceWithData (bytes.data(), bytes.size()); }},
    {"written_in_place",
     [] (const juce::File& target, const std::string& bytes)
     {
         // The stream opens an existing file at its end. Without going back to 0 and truncating,
         // the new bytes would be appended to the old ones. The stream's destructor flushes them
         // before the lambda returns.
         juce::FileOutputStream stream (target);
         stream.setPosition (0);
         stream.truncate();
         stream.write (bytes.data(), bytes.size());
     }},
    {"deleted_then_written_again",
     [] (const juce::File& target, const std::string& bytes)
     {
         target.deleteFile();
         target.replaceWithData (bytes.data(), bytes.size());
     }},
};

class Changed_automation_file : public Automation_file, public ::testing::WithParamInterface<Change_case>
{
};

// The decode counter tells a cached answer from a fresh one: two reads of an unchanged file leave
// it at 1, and two more after the change at 2. `contains` must turn false as soon as the file has
// changed, before a read has looked at it.
TEST_P (Changed_automation_file, is_decoded_once_while_it_stays_and_read_again_once_changed)
{
    const auto target = file ("Take.ORVNAutomation");
    const auto first = one_source_at (0.0, 0.25);
    const auto second = one_source_at (0.0, -0.5);
    write (target, zk::encode_automation (first));
    EXPECT_EQ (*cache.read (target), first);
    EXPECT_EQ (*cache.read (target), first);
    EXPECT_EQ (cache.decodes(), 1u);

    GetParam().change (target, zk::encode_automation (second));
    EXPECT_FALSE (cache.contains (target));
    EXPECT_EQ (*cache.read (target), second);
    EXPECT_EQ (*cache.read (target), second);
    EXPECT_EQ (cache.decodes(), 2u);
}

// The case's name becomes part of the test's name, so names in the table must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Unit,
                          Changed_automation_file,
                          ::testing::ValuesIn (change_cases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (Automation_file, a_decode_given_up_leaves_nothing_behind_and_the_next_read_decodes_the_file)
{
    const auto target = file ("Take.ORVNAutomation");
    const auto take = orvn_test::moving_sources (4, 2.0, 1.0);
    const auto bytes = zk::encode_automation (take);
    write (target, bytes);
    // Set before the decode begins, so the outcome does not depend on timing.
    const std::atomic<bool> cancel{true};

    const auto given_up = zk::decode_automation (
        reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size(), zk::max_inflated_automation_bytes, &cancel);
    EXPECT_TRUE (given_up.cancelled);
    EXPECT_FALSE (given_up.automation.has_value());

    std::string failure;
    // A cancelled read still returns a pointer that can be dereferenced, to an automation without
    // frames, and reports the cause in `failure`. Unlike a broken file, it must not be remembered
    // as refused: the next read, without the flag, decodes the file and clears `failure`.
    EXPECT_TRUE (cache.read (target, &failure, &cancel)->frames.empty());
    EXPECT_EQ (failure, "cancelled");
    EXPECT_FALSE (cache.find (target).has_value());
    EXPECT_EQ (*cache.read (target, &failure), take);
    EXPECT_EQ (failure, "");
}

// The two takes lie at different times, 0.0 and 1.0. A store that merged them instead of replacing
// the first would leave two frames and fail the comparisons, both in this cache and in a fresh one
// that reads the file.
TEST_F (Automation_file, storing_replaces_the_entry_and_the_file_of_an_earlier_take)
{
    const auto target = file ("Take.ORVNAutomation");
    ASSERT_EQ (cache.store (target, one_source_at (0.0, 0.1)), "");
    EXPECT_EQ (*cache.read (target), one_source_at (0.0, 0.1));
    ASSERT_EQ (cache.store (target, one_source_at (1.0, 0.2)), "");
    EXPECT_EQ (*cache.read (target), one_source_at (1.0, 0.2));
    EXPECT_EQ (*zk::Automation_cache().read (target), one_source_at (1.0, 0.2));
}

TEST_F (Automation_file, a_failed_store_keeps_the_old_file_and_the_new_entry_and_says_why)
{
    const auto target = file ("Take.ORVNAutomation");
    ASSERT_EQ (cache.store (target, one_source_at (0.0, 0.1)), "");
    const auto old_bytes = target.loadFileAsString();

    // Stands in for the file operations and refuses as a full disk would. Afterwards memory and
    // disk differ on purpose: this cache answers with the new take at 0.9, while a fresh cache
    // finds the old one at 0.1. The count of one child shows that no partial file is left beside
    // it.
    const auto calls = orvn_test::failing_file_system (orvn_test::Disk_refusal::full);
    const auto reason = cache.store (target, one_source_at (0.0, 0.9), calls);
    EXPECT_NE (reason.find ("Take.ORVNAutomation"), std::string::npos) << reason;
    EXPECT_EQ (target.loadFileAsString(), old_bytes);
    EXPECT_EQ (*cache.read (target), one_source_at (0.0, 0.9));
    EXPECT_EQ (*zk::Automation_cache().read (target), one_source_at (0.0, 0.1));
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (Automation_file, the_cache_shares_what_it_hands_out_and_lets_the_least_recently_used_go_beyond_its_bound)
{
    const auto a = file ("A.ORVNAutomation"), b = file ("B.ORVNAutomation"), c = file ("C.ORVNAutomation");
    for (const auto& target : {a, b, c})
        write (target, zk::encode_automation (orvn_test::moving_sources (8, 2.0, 1.0)));
    // Measures what one entry costs in memory, so that the bounds below follow the real size
    // instead of a fixed number.
    zk::Automation_cache probe;
    probe.read (a);
    const auto one = probe.held_bytes();
    ASSERT_GT (one, 0u);

    // Room for two and a half entries. The three files hold the same take, so `a` and `b` fit, and
    // `c` would bring the total to three, which forces one out. Reading `a` again before `c` makes
    // `b` the oldest.
    zk::Automation_cache bounded (2 * one + one / 2);
    const auto first = bounded.read (a);
    EXPECT_EQ (bounded.read (a).get(), first.get()) << "the same decoded automation, not a copy";
    bounded.read (b);
    bounded.read (a); // now the most recently used
    bounded.read (c);
    EXPECT_TRUE (bounded.contains (a));
    EXPECT_FALSE (bounded.contains (b));
    EXPECT_TRUE (bounded.contains (c));
    EXPECT_LE (bounded.held_bytes(), 2 * one + one / 2);

    // What was handed out stays whole after its entry went.
    zk::Automation_cache tiny (one / 2);
    const auto kept = tiny.read (a);
    EXPECT_FALSE (tiny.contains (a)) << "larger than the whole cache: handed out, not kept";
    EXPECT_EQ (tiny.held_bytes(), 0u);
    EXPECT_EQ (*kept, *first);
}

// The limit is tested on both sides: 256 sources pass and 257 do not. The encoder writes all three
// sizes, so the refusal comes from decoding alone.
TEST_F (Automation_file, a_frame_of_more_than_256_sources_is_refused_with_the_reason)
{
    for (const int sources : {256, 257, 1000})
    {
        SCOPED_TRACE (sources);
        const auto bytes = zk::encode_automation (orvn_test::moving_sources (sources, 0.2));
        const auto decoded = zk::decode_automation (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
        if (sources <= 256)
        {
            ASSERT_TRUE (decoded.automation.has_value()) << decoded.failure;
            EXPECT_EQ (decoded.automation->frames.begin()->second.diffs.begin()->second.size(), 256u);
            // `decoded_bytes` counts the memory the decoded diffs take, not the size of the file,
            // so it must exceed the bare structs.
            EXPECT_GT (decoded.decoded_bytes, 256 * sizeof (zk::orvane::model::SourceDiff));
        }
        else
        {
            EXPECT_FALSE (decoded.automation.has_value());
            EXPECT_NE (decoded.failure.find ("a frame holds " + std::to_string (sources) + " sources (at most 256)"),
                       std::string::npos)
                << decoded.failure;
        }
    }
}

// The bytes come from a function, so that they are built only when their test runs and not while
// the table is initialised; one case compresses a whole gibibyte.
struct Broken_case
{
    const char* name;
    std::function<std::string()> bytes;
};

std::string random_bytes()
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    juce::Random random (38);
    std::string bytes (4096, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char> (random.nextInt (256));
    return bytes;
}

const Broken_case broken_cases[] = {
    {"empty", [] { return std::string(); }},
    {"cut",
     []
     {
         const auto whole = zk::encode_automation (orvn_test::moving_sources (4, 1.0));
         return whole.substr (0, whole.size() / 2);
     }},
    {"random", random_bytes},
    {"gzip", [] { return deflate_with (serialise (orvn_test::moving_sources (2, 0.2)), 15 + 16); }},
    {"raw_deflate", [] { return deflate_with (serialise (orvn_test::moving_sources (2, 0.2)), -15); }},
    {"gibibyte_of_zeros", [] { return deflated_zeros (std::size_t{1} << 30); }},
    {"trailing_bytes", [] { return zk::encode_automation (one_source_at (0.0, 0.0)) + "x"; }},
    {"list_count_of_2_to_the_31",
     []
     {
         // The header is written by hand: in 0xFC the high four bits, all set, say that the size
         // follows as a varint, and the low four give the struct type. Four 0x80 bytes carry 28
         // zero bits and 0x08 adds 8 * 2^28 = 2^31, one more than a signed 32-bit count can hold.
         // No elements follow.
         return deflate_with (
             compact_bytes (
                 [] (auto& p)
                 {
                     p.writeStructBegin ("SceneAutomation");
                     p.writeFieldBegin ("frames", apache::thrift::protocol::T_MAP, 1);
                     p.writeMapBegin (apache::thrift::protocol::T_DOUBLE, apache::thrift::protocol::T_STRUCT, 1);
                     p.writeDouble (0.0);
                     p.writeStructBegin ("AutomationFrame");
                     p.writeFieldBegin ("diffs", apache::thrift::protocol::T_MAP, 2);
                     p.writeMapBegin (apache::thrift::protocol::T_DOUBLE, apache::thrift::protocol::T_LIST, 1);
                     p.writeDouble (0.0);
                     // A list header of type struct and a size varint of 2^31.
                     p.writeByte (static_cast<int8_t> (0xFC));
                 }) +
                 std::string ("\x80\x80\x80\x80\x08", 5),
             15);
     }},
    {"million_minimal_diffs",
     []
     {
         // Each diff only its index: three bytes that take a hundred and more in memory.
         std::string diffs;
         // Each diff is a field header, a zero value and a stop byte. The explicit length of 3 is
         // needed because the literal contains zero bytes, at which a plain C string would end.
         // The two zero bytes added after the list close the frame and the automation, so the
         // content is well formed and only its count of 1000000 is at fault.
         for (int i = 0; i < 1000000; ++i)
             diffs += std::string ("\x94\x00\x00", 3);
         return deflate_with (
             compact_bytes (
                 [] (auto& p)
                 {
                     p.writeStructBegin ("SceneAutomation");
                     p.writeFieldBegin ("frames", apache::thrift::protocol::T_MAP, 1);
                     p.writeMapBegin (apache::thrift::protocol::T_DOUBLE, apache::thrift::protocol::T_STRUCT, 1);
                     p.writeDouble (0.0);
                     p.writeStructBegin ("AutomationFrame");
                     p.writeFieldBegin ("diffs", apache::thrift::protocol::T_MAP, 2);
                     p.writeMapBegin (apache::thrift::protocol::T_DOUBLE, apache::thrift::protocol::T_LIST, 1);
                     p.writeDouble (0.0);
                     p.writeListBegin (apache::thrift::protocol::T_STRUCT, 1000000);
                 }) +
                 diffs + std::string ("\x00\x00", 2),
             15);
     }},
    {"nan_key", [] { return zk::encode_automation (one_source_at (std::nan (""), 0.0)); }},
    {"infinite_position",
     [] { return zk::encode_automation (one_source_at (0.0, std::numeric_limits<double>::infinity())); }},
    {"mebibyte_name",
     []
     {
         // Starts from a valid take and changes only the name of its one diff, so that nothing but
         // the length of 2^20 characters can cause the refusal.
         auto automation = one_source_at (0.0, 0.0);
         automation.frames.begin()->second.diffs.begin()->second[0].__set_name (
             std::string (std::size_t{1} << 20, 'n'));
         return zk::encode_automation (automation);
     }},
};

class Broken_automation_file : public Automation_file, public ::testing::WithParamInterface<Broken_case>
{
};

// Each broken file must yield an empty automation rather than a null pointer, leave no entry
// behind and give a reason. The refusal itself is remembered for as long as the file stays the
// same.
TEST_P (Broken_automation_file, is_no_automation_without_a_cache_entry_is_refused_once_and_read_again_once_changed)
{
    const auto target = file ("Broken.ORVNAutomation");
    {
        // Through a stream: an empty file stays a file.
        const auto bytes = GetParam().bytes();
        juce::FileOutputStream stream (target);
        ASSERT_TRUE (stream.openedOk());
        stream.write (bytes.data(), bytes.size());
    }
    // Must exist before the first read, whose refusal is the one logged. The path may appear once
    // only: the second read reports the same reason without logging it again.
    Juce_log_capture log;
    std::string first_failure, second_failure;
    const auto automation = cache.read (target, &first_failure);
    ASSERT_NE (automation, nullptr);
    EXPECT_TRUE (automation->frames.empty());
    EXPECT_FALSE (cache.contains (target));
    // The same file again: refused for the same reason without being decoded again.
    EXPECT_TRUE (cache.read (target, &second_failure)->frames.empty());
    EXPECT_EQ (second_failure, first_failure);
    EXPECT_NE (first_failure, "");
    EXPECT_EQ (log.count_containing (target.getFullPathName().toStdString()), 1u) << log.text();
    // Pins the reason for this case, so that it is refused for its count of sources and not for
    // some slip in the bytes built by hand.
    if (std::string (GetParam().name) == "million_minimal_diffs")
    {
        EXPECT_EQ (log.count_containing ("a frame holds 1000000 sources (at most 256)"), 1u) << log.text();
    }

    // Mended, it is read again.
    write (target, zk::encode_automation (one_source_at (0.0, 0.5)));
    // The remembered refusal belongs to the file's earlier state and must not outlive the change,
    // though the path is the same.
    EXPECT_EQ (*cache.read (target), one_source_at (0.0, 0.5));
}

INSTANTIATE_TEST_SUITE_P (Unit,
                          Broken_automation_file,
                          ::testing::ValuesIn (broken_cases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
