/*
 * Tests that stored settings survive disks that refuse a save and files that are damaged. The
 * store tests write through the settings singleton, delete it and read again through a new one,
 * while the problem listener collects what the owner is told. Refusals come from an injected file
 * system or from a real small disk, damage from functions applied to well-formed encoded settings.
 * The remaining tests call the binary and XML codecs directly and compare them with what the
 * framework writes or parses.
 */
#include <gmock/gmock.h>

#include "common/Failing_file_system.h"
#include "common/Temporary_settings.h"
#include "zk_utils/Settings_codec.h"
#include "zk_utils/Settings_xml.h"

namespace
{
using orvn_test::Disk_refusal;
using testing::HasSubstr;

// Random base-64 text of a stored processor state: it hardly compresses, so the file
// spans two pages, as a real settings file with a speaker setup does.
juce::String state_text (int seed)
{
    // The same seed gives the same text, so a test can call this again to check what was loaded
    // instead of keeping a copy.
    juce::Random random (seed);
    // Random bytes cannot be packed below about 6800, which lies between one page of 4096 and two
    // of 8192.
    juce::MemoryBlock bytes (6800);
    random.fillBitsRandomly (bytes.getData(), bytes.getSize());
    return bytes.toBase64Encoding();
}

// Compares sizes first: JUCE compares two empty blocks through a null pointer.
bool same_bytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || a == b);
}

// The result of the load is not passed on: a missing file gives an empty block, just as an empty
// file does.
juce::MemoryBlock bytes_of (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

class Settings_store : public testing::Test
{
protected:
    static zk::Settings_file& settings() { return *zk::AppProperties::getInstance()->getUserSettings(); }

    juce::File user_file() const { return folders.user_folder().getChildFile ("ORVN/ORVN.settings"); }

    // A failed assertion here ends only this helper, not the test that called it.
    void write_user_file (const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (user_file().getParentDirectory().createDirectory());
        // replaceWithData deletes the file for no bytes.
        ASSERT_TRUE (user_file().create());
        ASSERT_TRUE (bytes.isEmpty() || user_file().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Looks only in the settings folder itself, for files named after the settings file with
    // ".corrupt-" and a suffix.
    juce::Array<juce::File> moved_aside() const
    {
        return user_file().getParentDirectory().findChildFiles (
            juce::File::findFiles, false, "ORVN.settings.corrupt-*");
    }

    orvn_test::Temporary_settings folders;
    // Filled by the listeners that the tests register; its size tells how often the owner was
    // told.
    juce::StringArray problems;
};

class Settings_store_on_a_refusing_disk : public Settings_store, public testing::WithParamInterface<Disk_refusal>
{
};

// Runs once for each kind of refusal. Two saves fail in a row, yet the owner hears of it once, and
// neither the old bytes nor the number of entries in the folder may change.
TEST_P (Settings_store_on_a_refusing_disk, keeps_the_old_file_and_tells_its_owner_once)
{
    settings().setValue ("processor_state", state_text (1));
    ASSERT_TRUE (settings().save());
    const auto old_bytes = bytes_of (user_file());
    // The file has to need a second page; otherwise the case with one page free would have room
    // for the whole save.
    ASSERT_GT (old_bytes.getSize(), 4096u);
    zk::AppProperties::deleteInstance();

    // Only the address is stored in file_system, so this object has to outlive every save made
    // through it.
    const auto failing = orvn_test::failing_file_system (GetParam());
    zk::AppProperties::file_system = &failing;
    zk::AppProperties::getInstance()->set_problem_listener ([this] (const juce::String& m) { problems.add (m); });
    settings().setValue ("processor_state", state_text (2));
    EXPECT_FALSE (settings().saveIfNeeded());
    settings().setValue ("masterGain", 0.5);
    // The second attempt comes after another change and must fail as well, but without a second
    // message.
    EXPECT_FALSE (settings().saveIfNeeded());

    EXPECT_TRUE (bytes_of (user_file()) == old_bytes) << "the old file changed";
    // One entry means that the failed saves left no temporary file beside the settings.
    EXPECT_EQ (user_file().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ (problems.size(), 1) << problems.joinIntoString ("\n");
    EXPECT_THAT (problems[0].toStdString(), HasSubstr ("Cannot save the settings; the previous file is kept"));

    // The disk takes it again: the changes are still there to save.
    zk::AppProperties::file_system = nullptr;
    zk::AppProperties::deleteInstance();
    // The instance whose saves failed must not have replaced the file when it went: the first
    // state is read, and the second has to be set again.
    EXPECT_EQ (settings().getValue ("processor_state"), state_text (1));
    settings().setValue ("processor_state", state_text (2));
    EXPECT_TRUE (settings().save());
    zk::AppProperties::deleteInstance();
    EXPECT_EQ (settings().getValue ("processor_state"), state_text (2));
}

INSTANTIATE_TEST_SUITE_P (Disk_refusals,
                          Settings_store_on_a_refusing_disk,
                          testing::Values (Disk_refusal::full,
                                           Disk_refusal::one_page_free,
                                           Disk_refusal::read_only,
                                           Disk_refusal::folder_not_writable),
                          [] (const auto& info) { return std::string (orvn_test::name_of (info.param)); });

// The same promise on a real file system that runs out of space, with no injected failure. The
// body reports by text: an empty string is success, anything else names the step that failed.
TEST_F (Settings_store, on_a_small_real_disk_never_replaces_the_file_with_a_truncated_one)
{
    const auto folder = folders.user_folder().getChildFile ("ORVN");
    ASSERT_TRUE (folder.createDirectory());
    const auto path = folder.getFullPathName().toStdString();
    const auto outcome = orvn_test::run_in_small_tmpfs (
        path,
        32,
        [this, folder] (const std::function<bool (bool)>&)
        {
            settings().setValue ("processor_state", state_text (1));
            if (!settings().save())
                return std::string ("the first save failed");
            const auto old_bytes = bytes_of (user_file());
            // Leaves one page free.
            const auto filler = folder.getChildFile ("filler");
            // The old file's size is rounded up to whole pages and taken from seven of the eight.
            // For 7000 bytes that is (7000 + 4095) / 4096 = 2 pages, so the filler gets 7 - 2 = 5
            // pages and one stays free.
            juce::MemoryBlock zeros (
                static_cast<std::size_t> ((8 - 1) * 4096 - ((old_bytes.getSize() + 4095) / 4096) * 4096), true);
            // An empty text from the write means success; a filler that does not fit would leave
            // the disk in another state than the one tested.
            if (!zk::write_file_atomically (filler, zeros.getData(), zeros.getSize()).empty())
                return std::string ("cannot stage the full disk");

            // The new state needs two pages and only one is free, so writing it beside the old
            // file has to fail.
            settings().setValue ("processor_state", state_text (2));
            const bool saved = settings().save();
            if (saved)
                return std::string ("no failure reported");
            // The instance goes before the file is compared, so a write at shutdown would be
            // noticed, and the read after it comes from disk.
            zk::AppProperties::deleteInstance();
            if (bytes_of (user_file()) != old_bytes)
                return std::string ("the old file changed");
            if (settings().getValue ("processor_state") != state_text (1))
                return std::string ("the old settings do not load");
            // Gives the filler's pages back, so that the same save now has room beside the old
            // file.
            filler.deleteFile();
            settings().setValue ("processor_state", state_text (2));
            if (!settings().save())
                return std::string ("a save that fits failed");
            zk::AppProperties::deleteInstance();
            return settings().getValue ("processor_state") == state_text (2) ? std::string()
                                                                             : std::string ("wrong content");
        });
    // No value means the small disk could not be set up, which is a skip and not a failure.
    if (!outcome.has_value())
        GTEST_SKIP() << "no user namespaces here; the refusals are covered by injection";
    EXPECT_EQ (*outcome, "");
}

// One way to damage a settings file. The function gets well-formed encoded bytes and returns what
// is put on disk; the name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct Corrupt_file
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& good)> damage;
};

// GoogleTest finds this through the argument's namespace and prints the name, where it would
// otherwise dump the bytes of the struct.
void PrintTo (const Corrupt_file& file, std::ostream* out)
{
    *out << file.name;
}

class Settings_store_with_a_corrupt_file : public Settings_store, public testing::WithParamInterface<Corrupt_file>
{
};

// Runs once for each kind of damage. Loading must give defaults, keep the damaged bytes under
// another name and leave the settings path free for the next save.
TEST_P (Settings_store_with_a_corrupt_file, moves_it_aside_tells_once_and_starts_from_defaults)
{
    juce::StringPairArray properties;
    properties.set ("masterGain", "0.5");
    properties.set ("processor_state", state_text (3));
    const auto damaged = GetParam().damage (zk::encode_settings (properties));
    // Written before the first settings() call, since it is that call that builds the instance and
    // loads the file.
    write_user_file (damaged);

    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 1.0);
    EXPECT_EQ (settings().getValue ("processor_state"), "");
    EXPECT_FALSE (user_file().exists());
    const auto aside = moved_aside();
    ASSERT_EQ (aside.size(), 1);
    EXPECT_TRUE (same_bytes (bytes_of (aside[0]), damaged));

    // The file was already found damaged while loading, before anyone listened: the problem has to
    // be kept and handed over when the listener is registered.
    zk::AppProperties::getInstance()->set_problem_listener ([this] (const juce::String& m) { problems.add (m); });
    ASSERT_EQ (problems.size(), 1);
    EXPECT_THAT (problems[0].toStdString(), HasSubstr ("cannot be read"));
    EXPECT_THAT (problems[0].toStdString(), HasSubstr ("moved aside and the default settings are used"));

    // The next save writes a new file and leaves the damaged one alone.
    settings().setValue ("masterGain", 0.25);
    EXPECT_TRUE (settings().save());
    // The aside file must still hold the damaged bytes after the save.
    EXPECT_TRUE (same_bytes (bytes_of (aside[0]), damaged));
    zk::AppProperties::deleteInstance();
    EXPECT_EQ (settings().getDoubleValue ("masterGain", 1.0), 0.25);
    EXPECT_EQ (problems.size(), 1);
}

// Keeps the start of the file, so the format mark is intact and the damage shows only when the
// content is read.
juce::MemoryBlock truncated (const juce::MemoryBlock& good)
{
    return juce::MemoryBlock (good.getData(), good.getSize() / 2);
}

// Changes a single bit in the middle and leaves the length as it was, so a check of the size alone
// would not notice.
juce::MemoryBlock flipped (const juce::MemoryBlock& good)
{
    auto bytes = good;
    bytes[good.getSize() / 2] = static_cast<char> (bytes[good.getSize() / 2] ^ 0x10);
    return bytes;
}

// The cut to 4096 bytes needs encoded settings longer than that, which the random processor state
// provides. The empty block makes a file of no bytes, which counts as damaged and not as missing.
INSTANTIATE_TEST_SUITE_P (
    Settings_store,
    Settings_store_with_a_corrupt_file,
    testing::Values (
        Corrupt_file{"garbage",
                     [] (const juce::MemoryBlock&) { return juce::MemoryBlock ("<not settings> \xff\xfe", 16); }},
        Corrupt_file{"truncated", truncated},
        Corrupt_file{"cut_to_one_page",
                     [] (const juce::MemoryBlock& good) { return juce::MemoryBlock (good.getData(), 4096); }},
        Corrupt_file{"flipped_byte", flipped},
        Corrupt_file{"magic_only", [] (const juce::MemoryBlock&) { return juce::MemoryBlock ("CPRP", 4); }},
        Corrupt_file{"empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); }}),
    [] (const auto& info) { return std::string (info.param.name); });

// Goes both ways: the codec reads a file saved by juce::PropertiesFile, then encodes the
// properties it read and must arrive at the identical bytes.
TEST (Settings_codec, round_trips_and_reads_what_the_framework_writes)
{
    juce::TemporaryFile file;
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    {
        juce::PropertiesFile framework (file.getFile(), options);
        framework.setValue ("presetName", juce::String::fromUTF8 ("Bühne"));
        framework.setValue ("masterMute", true);
        ASSERT_TRUE (framework.save());
    }
    const auto framework_bytes = bytes_of (file.getFile());
    const auto decoded = zk::decode_settings (framework_bytes.getData(), framework_bytes.getSize());
    ASSERT_TRUE (decoded.properties.has_value()) << decoded.problem;
    EXPECT_EQ ((*decoded.properties)["presetName"], juce::String::fromUTF8 ("Bühne"));
    EXPECT_EQ ((*decoded.properties)["masterMute"], "1");

    const auto ours = zk::encode_settings (*decoded.properties);
    EXPECT_TRUE (ours == framework_bytes) << "the same bytes as the framework's own save";
}
} // namespace

namespace
{
// Each text is put as the value of one property into an otherwise well-formed uncompressed file,
// so only the text can be the reason for refusal.
TEST (Settings_codec, refuses_text_that_is_not_strict_utf8)
{
    // An overlong form, a surrogate and a code point past U+10FFFF: the framework's own
    // check lets them through, and they do not survive a save.
    for (const std::string text : {"\xF0\x80\x96\x96", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\x80"})
    {
        // The length is given because the literal holds null bytes, where it would otherwise end.
        // Its 11 bytes are the mark (4), a little-endian count of one (4) and "key" (3); key and
        // value each end with a null.
        std::string bytes = std::string ("PROP\x01\x00\x00\x00key", 11) + '\0' + text + '\0';
        EXPECT_FALSE (zk::decode_settings (bytes.data(), bytes.size()).properties.has_value());
    }
    // The counterpart: the same frame with a well-formed four-byte and two-byte character must be
    // accepted, which shows that the frame itself is not what is refused above.
    const std::string fine = std::string ("PROP\x01\x00\x00\x00key", 11) + '\0' + "\xF1\x80\x96\x96\xD1\x82" + '\0';
    EXPECT_TRUE (zk::decode_settings (fine.data(), fine.size()).properties.has_value());
}
} // namespace

namespace
{
// A property may hold an element instead of a value attribute. Its text may come back laid out
// differently, so it is parsed again and compared as a tree.
TEST (Settings_xml, a_value_written_as_an_element_reads_as_that_element_s_xml_text)
{
    // Text followed by an element that holds elements: the framework's single-line writer
    // writes a null line end there (a crash in strlen).
    const char* const values[] = {
        "<HOST a=\"1\"/>",
        "<A><B c=\"2\"/>text</A>",
        "<A>text<B><C/></B></A>",
        "<A>text<B d=\"a long value that the framework would wrap onto a line of its own\" e=\"1\"/></A>",
    };
    for (const std::string value : values)
    {
        const auto bytes = "<PROPERTIES><VALUE name=\"key\">" + value + "</VALUE></PROPERTIES>";
        const auto decoded = zk::decode_settings_xml (bytes.data(), bytes.size());
        ASSERT_TRUE (decoded.properties.has_value()) << value << ": " << decoded.problem;
        const auto read = juce::parseXML ((*decoded.properties)["key"]);
        // Stops here if the text does not parse, as the next line uses the element.
        ASSERT_NE (read, nullptr) << value;
        // With false, the order of the attributes counts too.
        EXPECT_TRUE (read->isEquivalentTo (juce::parseXML (value).get(), false)) << value;
    }
}
} // namespace
