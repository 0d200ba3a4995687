/*
 * Pins the encoded form of the model types, then checks how presets reach the disk. The encoding
 * tests compare exact bytes and sizes, round trips and cut-off input. The saving tests share one
 * pattern: store an old file, make the next save fail, and require an exception, the old bytes
 * unchanged and no extra file in the folder. Failures come first from injected file system calls
 * and then from a small real tmpfs.
 */
#include <gmock/gmock.h>
#include <juce_core/juce_core.h>
#include <thrift/transport/TTransportException.h>

#include "common/Failing_file_system.h"
#include "model/Model_test_support.h"

using namespace zk::orvane::model;
using orvn_test::Bytes;
using orvn_test::decode;
using orvn_test::encode;

TEST (ModelSerialisation, default_speaker_setup_bytes)
{
    const auto bytes = encode (Speaker_setup());
    ASSERT_EQ (bytes.size(), 184u);
    // Only the opening bytes are compared literally; the rest of the encoding is held by its
    // length.
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 8), (Bytes{0x0F, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_EQ (encode (Speaker_group()).size(), 42u);
}

TEST (ModelSerialisation, scene_preset_bytes)
{
    ScenePreset preset;
    EXPECT_EQ (encode (preset), (Bytes{0x0F, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}));
    preset.sources.resize (2);
    // Each default source adds 140 bytes to the nine of an empty preset, so two give 289. A change
    // to what a default source encodes shows up here.
    EXPECT_EQ (encode (preset).size(), 9u + 2 * 140u);
}

TEST (ModelSerialisation, from_memory_keeps_defaults_and_ignores_trailing_bytes)
{
    // This input carries no fields, so decoding must leave every member as the constructor set it.
    const auto defaults = decode<Speaker_setup> (Bytes{0x00});
    EXPECT_EQ (defaults, Speaker_setup());

    Speaker_setup setup;
    setup.render_method = Render_method::BCAP;
    setup.hrtf_settings.num_azimuths = 12;
    Speaker speaker;
    speaker.name = "L";
    speaker.position.x = -1.5;
    speaker.gain = 0.8;
    speaker.output_channel = 3;
    speaker.extrude_to_bottom = true;
    // Indexing groups 0 and 1 relies on a default setup already containing at least two groups.
    setup.groups[0].speakers.push_back (speaker);
    setup.groups[1].lowcut_frequency = 80.0;

    // Decoding has to stop at the end of the structure, whether nothing, a zero byte or arbitrary
    // bytes follow.
    for (const Bytes& junk : {Bytes{}, Bytes{0x00}, Bytes{0xFF, 0x13, 0x37}})
    {
        auto bytes = encode (setup);
        bytes.insert (bytes.end(), junk.begin(), junk.end());
        const auto decoded = decode<Speaker_setup> (bytes);
        EXPECT_EQ (decoded, setup);
        // Equal values alone would not show that these fields were read from the bytes, so their
        // flags are checked as well.
        EXPECT_TRUE (decoded.__isset.groups && decoded.__isset.render_method && decoded.__isset.hrtf_settings);
    }
}

TEST (ModelSerialisation, truncated_bytes_fail_with_end_of_data)
{
    const auto full = encode (Speaker_setup());
    // The cuts leave nothing, a single byte, one byte less than the eight-byte opening checked
    // above, and everything but the last byte.
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{7}, full.size() - 1})
    {
        const Bytes truncated (full.begin(), full.begin() + static_cast<std::ptrdiff_t> (length));
        // Caught by hand because the message matters too; an exception of another type escapes and
        // fails the test.
        try
        {
            decode<Speaker_setup> (truncated);
            FAIL() << "decoded " << length << " bytes";
        }
        catch (const apache::thrift::transport::TTransportException& e)
        {
            EXPECT_STREQ (e.what(), "No more data to read.") << length;
        }
    }
}

TEST (ModelSerialisation, save_writes_the_encoding_and_replaces_atomically)
{
    // TemporaryFile only picks an unused name, so the folder is created explicitly and later
    // removed with its contents.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto path = folder.getFile().getChildFile ("scene.ORVNScene").getFullPathName().toStdString();

    ScenePreset preset;
    preset.sources.resize (3);
    preset.sources[1].name = "Choir";
    save (preset, path);

    juce::MemoryBlock content;
    ASSERT_TRUE (juce::File (path).loadFileAsData (content));
    EXPECT_EQ (std::string (static_cast<const char*> (content.getData()), content.getSize()), to_string (preset));

    preset.sources.clear();
    save (preset, path);
    // The earlier file held three sources. Exactly nine bytes shows that nothing of the longer
    // content remains after the shorter save.
    EXPECT_EQ (juce::File (path).getSize(), 9);
    EXPECT_EQ (
        folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
        1);
    folder.getFile().deleteRecursively();
}

TEST (ModelSerialisation, save_failures_throw_and_leave_nothing_behind)
{
    const std::vector<std::string> unwritable{
        "/nonexistent-orvn-folder/sub/scene.ORVNScene",
        "relative/scene.ORVNScene",
        "/proc/version", // exists, but cannot be replaced
    };
    for (const auto& path : unwritable)
    {
        try
        {
            save (ScenePreset(), path);
            FAIL() << path;
        }
        catch (const std::runtime_error& e)
        {
            // The whole message is compared, including the path at its end, so callers can rely on
            // the path being reported.
            EXPECT_EQ (std::string (e.what()), "filed to save to " + path);
        }
    }
}

namespace
{
// A preset of a few kilobytes: smaller than a stream buffer, larger than one page.
ScenePreset preset_of (std::size_t sources, const std::string& name)
{
    // With 53 sources the encoding takes 9 + 53 * 140 = 7429 bytes before names are set, which is
    // more than one 4096-byte page.
    ScenePreset preset;
    preset.sources.resize (sources);
    for (auto& source : preset.sources)
        source.name = name;
    return preset;
}

std::string content_of (const std::string& path)
{
    juce::MemoryBlock content;
    juce::File (path).loadFileAsData (content);
    return std::string (static_cast<const char*> (content.getData()), content.getSize());
}
} // namespace

class Model_save_on_a_refusing_disk : public testing::TestWithParam<orvn_test::Disk_refusal>
{
};

TEST_P (Model_save_on_a_refusing_disk, throws_and_keeps_the_old_file_byte_identical)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto path = folder.getFile().getChildFile ("scene.ORVNScene").getFullPathName().toStdString();
    const auto old_preset = preset_of (53, "old");
    save (old_preset, path);
    const auto old_bytes = content_of (path);
    // The content must exceed a page, or a disk with one page free could take the whole file and
    // there would be no refusal to test.
    ASSERT_GT (old_bytes.size(), 4096u);

    const auto calls = orvn_test::failing_file_system (GetParam());
    // "old" and "new" have the same length, so both encodings have the same size and only a
    // comparison of content can tell them apart. The failing calls are handed to this one save;
    // the later one runs without them.
    EXPECT_THROW (save_bytes (to_string (preset_of (53, "new")), path, calls), std::runtime_error);
    // Compared inside EXPECT_TRUE so that a mismatch does not print kilobytes of binary data.
    EXPECT_TRUE (content_of (path) == old_bytes) << "the old file changed";
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Once the disk takes it, the same save goes through.
    save (preset_of (53, "new"), path);
    EXPECT_TRUE (content_of (path) == to_string (preset_of (53, "new")));
    folder.getFile().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Disk_refusals,
                          Model_save_on_a_refusing_disk,
                          testing::Values (orvn_test::Disk_refusal::full,
                                           orvn_test::Disk_refusal::one_page_free,
                                           orvn_test::Disk_refusal::read_only,
                                           orvn_test::Disk_refusal::folder_not_writable),
                          [] (const auto& info) { return std::string (orvn_test::name_of (info.param)); });

TEST (Model_save, on_a_small_real_disk_never_replaces_a_file_with_a_truncated_one)
{
    juce::TemporaryFile mount_point;
    ASSERT_TRUE (mount_point.getFile().createDirectory());
    const auto folder = mount_point.getFile().getFullPathName().toStdString();
    // The callback reports through its string: empty means success, and anything else names the
    // step that went wrong. An outcome without a value means the callback's result is unavailable,
    // and the test is skipped.
    const auto outcome = orvn_test::run_in_small_tmpfs (
        folder,
        32,
        [&folder] (const std::function<bool (bool)>& remount)
        {
            const auto path = folder + "/scene.ORVNScene";
            const auto filler = juce::File (folder + "/filler");
            const auto old_bytes = to_string (preset_of (53, "old"));
            const auto fill_leaving_pages = [&] (int pages_free)
            {
                // 8 pages in all, the old file holds 2.
                // Not replaceWithData: on a full disk it truncates the filler without saying so.
                juce::MemoryBlock zeros (static_cast<std::size_t> ((6 - pages_free) * 4096), true);
                // The old filler goes first to give its pages back, as otherwise the new one might
                // not fit beside it. An empty result from the write means success.
                return filler.deleteFile() &&
                       zk::write_file_atomically (filler, zeros.getData(), zeros.getSize()).empty();
            };
            try
            {
                save_bytes (old_bytes, path);
            }
            catch (const std::exception& e)
            {
                return std::string ("the first save failed: ") + e.what();
            }
            struct Row
            {
                const char* what;
                int pages_free;
                bool read_only;
            };
            // The read-only row leaves six pages free, so its refusal can only come from the mount
            // and not from lack of space.
            for (const auto& row : {Row{"full", 0, false}, Row{"one page free", 1, false}, Row{"read-only", 6, true}})
            {
                // The filler has to be written before the remount, because a read-only mount would
                // refuse it too.
                if (!fill_leaving_pages (row.pages_free) || (row.read_only && !remount (true)))
                    return std::string ("cannot stage ") + row.what;
                bool threw = false;
                try
                {
                    save_bytes (to_string (preset_of (53, "new")), path);
                }
                catch (const std::runtime_error&)
                {
                    threw = true;
                }
                if (!threw)
                    return std::string ("no failure reported when ") + row.what;
                if (content_of (path) != old_bytes)
                    return std::string ("the old file changed when ") + row.what;
                // Made writable again so that the filler can be deleted and the final save can
                // run.
                if (row.read_only && !remount (false))
                    return std::string ("cannot remount read-write");
                // Two entries are expected, the scene and the filler; an empty filler still counts
                // as a file.
                if (juce::File (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories) != 2)
                    return std::string ("a temporary file stayed behind when ") + row.what;
            }
            // Frees enough room for the old and the new file to exist side by side: two pages
            // each, out of eight.
            filler.deleteFile();
            try
            {
                save_bytes (to_string (preset_of (53, "new")), path);
            }
            catch (const std::exception& e)
            {
                return std::string ("a save that fits failed: ") + e.what();
            }
            return content_of (path) == to_string (preset_of (53, "new")) ? std::string()
                                                                          : std::string ("the new file is wrong");
        });
    // Done before the outcome is examined, so the folder is removed on the skipping path as well.
    mount_point.getFile().deleteRecursively();
    if (!outcome.has_value())
        GTEST_SKIP() << "no user namespaces here; the refusals are covered by injection";
    EXPECT_EQ (*outcome, "");
}
