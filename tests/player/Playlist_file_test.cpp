/*
 * Exercises the playlist file format in both directions: items are saved as XML text through
 * zk::write_playlist_file and loaded through zk::read_playlist_file, with the gain and start
 * conversions also called directly. Load and save report trouble as text, where an empty string
 * means success, so tests look at that text before they trust the items. The last group follows a
 * PlaylistItem's cached audio facts from the first call, through automation decoding, to copies
 * and replaced files. Tests that touch the disk share a fixture whose temporary folder holds the
 * playlists in a "lists" subfolder, which makes relative paths such as "../music/b.wav" possible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <sys/stat.h>

#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Automation_codec.h"
#include "DSP/Player/Playlist_file.h"
#include "common/Failing_file_system.h"
#include "common/Log_capture.h"
#include "player/Audio_files.h"
#include "player/Automation_samples.h"

namespace
{
// Each test gets a fresh folder. TemporaryFile picks an unused path without creating anything
// there, so the fixture itself decides that the path becomes a directory.
class Playlist_file : public ::testing::Test
{
protected:
    // createDirectory also makes missing parents, so this one call creates the root as well as
    // "lists". Tests may write into root() without further set-up.
    void SetUp() override { ASSERT_TRUE (folder.getFile().getChildFile ("lists").createDirectory()); }
    // The folder has to go recursively: TemporaryFile's own clean-up deletes a single file or an
    // empty directory and would leave a filled one behind.
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File root() const { return folder.getFile(); }
    juce::File list (const juce::String& name = "a.ORVNPlaylist") const
    {
        return root().getChildFile ("lists").getChildFile (name);
    }
    // Writes the bytes with an explicit size and no conversion, so text that is not valid UTF-8
    // reaches the reader exactly as the test spelled it.
    juce::File write_text (const std::string& text, const juce::String& name = "a.ORVNPlaylist") const
    {
        const auto target = list (name);
        target.replaceWithData (text.data(), text.size());
        return target;
    }

    static PlaylistItem item (const char* start, const juce::File& file, double gain, bool directOut)
    {
        PlaylistItem i;
        i.start = orvn::Timecode::fromString (start);
        i.audioFile = file;
        i.gain = gain;
        i.directOut = directOut;
        return i;
    }

    juce::TemporaryFile folder;
};

TEST_F (Playlist_file, writes_the_sorted_items_in_the_framework_text_form)
{
    Playlist playlist;
    // The later item is added first, so the order in the file shows that sortedByStart put the
    // 10.5 second item ahead of the one at one minute.
    auto second = item ("00:01:00:00", root().getChildFile ("music/b.wav"), 0.5, true);
    second.transform.sx = 2.0f;
    second.transform.rz = -90.0f;
    second.transform.tx = 0.25f;
    playlist.add (second);
    playlist.add (item ("00:00:10:50", root().getChildFile ("lists/a.wav"), 1.0, false));

    ASSERT_EQ (zk::write_playlist_file (list(), playlist.sortedByStart()), "");
    // Compared byte for byte, including the CRLF line ends and the wrapped attributes. Paths are
    // relative to the playlist's own folder: lists/a.wav becomes "a.wav" and music/b.wav becomes
    // "../music/b.wav". A gain of 0.5 is 20 * log10(0.5) = -6.0206 dB, written with two decimals.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<Playlist>\r\n"
        "  <PlaylistItem start=\"00:00:10:50\" audioFile=\"a.wav\" gain=\"+0.00 dB\" directOut=\"0\">\r\n"
        "    <Transform sx=\"1.0\" sy=\"1.0\" sz=\"1.0\" rx=\"0.0\" ry=\"0.0\" rz=\"0.0\" tx=\"0.0\"\r\n"
        "               ty=\"0.0\" tz=\"0.0\"/>\r\n"
        "  </PlaylistItem>\r\n"
        "  <PlaylistItem start=\"00:01:00:00\" audioFile=\"../music/b.wav\" gain=\"-6.02 dB\"\r\n"
        "                directOut=\"1\">\r\n"
        "    <Transform sx=\"2.0\" sy=\"1.0\" sz=\"1.0\" rx=\"0.0\" ry=\"0.0\" rz=\"-90.0\" tx=\"0.25\"\r\n"
        "               ty=\"0.0\" tz=\"0.0\"/>\r\n"
        "  </PlaylistItem>\r\n"
        "</Playlist>\r\n";
    EXPECT_EQ (list().loadFileAsString().toStdString(), expected);
}

TEST_F (Playlist_file, items_read_back_with_their_values_and_relative_paths)
{
    Playlist playlist;
    auto moved = item ("01:02:05:50", root().getChildFile ("music/a.wav"), 0.5, true);
    // These values have exact binary forms and short decimal ones, so they survive the trip
    // through text and can be compared with plain equality below.
    moved.transform = {0.5f, 1.5f, 2.0f, 10.0f, 20.0f, 30.0f, -1.0f, 0.5f, 0.125f};
    playlist.add (moved);
    ASSERT_EQ (zk::write_playlist_file (list(), playlist), "");
    EXPECT_TRUE (list().loadFileAsString().contains ("audioFile=\"../music/a.wav\""));

    const auto read = zk::read_playlist_file (list());
    ASSERT_EQ (read.failure, "");
    ASSERT_EQ (read.playlist.size(), 1u);
    const auto& back = read.playlist[0];
    EXPECT_EQ (back.start, moved.start);
    EXPECT_EQ (back.audioFile, moved.audioFile);
    // The gain does not return as 0.5, because the file holds the rounded "-6.02 dB", which reads
    // back as about 0.50003.
    EXPECT_DOUBLE_EQ (back.gain, std::pow (10.0, -6.02 / 20.0));
    EXPECT_TRUE (back.directOut);
    EXPECT_EQ (back.transform.sx, 0.5f);
    EXPECT_EQ (back.transform.rz, 30.0f);
    EXPECT_EQ (back.transform.tz, 0.125f);
}

// One gain, the text it is written as, and the gain that text yields. The two numbers differ
// wherever writing rounds or limits the value.
struct Gain_case
{
    double gain;
    const char* text;
    double read_back;
};

TEST (Playlist_file_gain, gains_are_written_as_decibel_text_and_read_back)
{
    // Zero, negative and NaN gains all become "-INF dB" and come back as silence. The upper limit
    // is +24 dB: a gain of 100 would be +40 dB, but it is written as "+24.00 dB" and reads back as
    // about 15.85.
    const Gain_case cases[] = {
        {1.0, "+0.00 dB", 1.0},
        {0.0, "-INF dB", 0.0},
        {0.5, "-6.02 dB", std::pow (10.0, -6.02 / 20.0)},
        {-1.0, "-INF dB", 0.0},
        {100.0, "+24.00 dB", std::pow (10.0, 24.0 / 20.0)},
        {std::numeric_limits<double>::quiet_NaN(), "-INF dB", 0.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (zk::gain_to_text (c.gain), c.text) << c.gain;
        EXPECT_EQ (zk::gain_from_text (c.text), c.read_back) << c.text;
    }
}

TEST (Playlist_file_gain, gain_texts_are_limited_to_the_table)
{
    // Readable levels are limited: -100 dB and below give silence, and +40 dB is cut to +24. Text
    // that is no finite number falls back to unity gain rather than silence, with "-INF dB" as the
    // exception that means zero.
    const std::pair<const char*, double> cases[] = {
        {"-100.00 dB", 0.0},
        {"-150 dB", 0.0},
        {"-INF dB", 0.0},
        {"+40 dB", std::pow (10.0, 24.0 / 20.0)},
        {"inf dB", 1.0},
        {"nan", 1.0},
        {"loud", 1.0},
        {"", 1.0},
        // An exponent that overflows the framework's number reader (which reads 0.1 dB).
        {"1e-4294967297 dB", 1.0},
    };
    for (const auto& [text, gain] : cases)
        EXPECT_EQ (zk::gain_from_text (text), gain) << text;
    // The cut to silence begins at -100 dB exactly; just above it the true value remains, here
    // 10^(-99.99 / 20), about 1.001e-5.
    EXPECT_GT (zk::gain_from_text ("-99.99 dB"), 0.0);
    EXPECT_LT (zk::gain_from_text ("-99.99 dB"), 1.1e-5);
}

TEST (Playlist_file_start, starts_carry_hundredths_and_ignore_extra_pieces)
{
    // Pieces count from the right, the last being hundredths: "5" is 0.05 s, and the 9 in
    // "9:1:2:3:4" is dropped. Too large a piece carries leftwards, so 1 s plus 150 hundredths is
    // 2.50 s and 61 minutes are 1 h 1 min. Unreadable pieces count as zero, and totals beyond the
    // range stop at 255:59:59:99 instead of wrapping.
    const std::pair<const char*, const char*> cases[] = {
        {"01:02:05:50", "01:02:05:50"},
        {"0:0:1:150", "00:00:02:50"},
        {"0:0:59:100", "00:01:00:00"},
        {"0:61:0:0", "01:01:00:00"},
        {"9:1:2:3:4", "01:02:03:04"},
        {"5", "00:00:00:05"},
        {"", "00:00:00:00"},
        {"x:y", "00:00:00:00"},
        {"999:0:0:0", "255:59:59:99"},
        {"99999999999999999999:0:0:0", "255:59:59:99"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (zk::start_from_text (text).toString(), expected) << text;
}

TEST_F (Playlist_file, missing_attributes_and_children_take_their_defaults)
{
    const auto file = write_text ("<Playlist><PlaylistItem/><PlaylistItem gain=\"-3 dB\">"
                                  "<Transform sx=\"nan\" ry=\"inf\" tz=\"0.5\"/></PlaylistItem></Playlist>");
    const auto read = zk::read_playlist_file (file);
    ASSERT_EQ (read.failure, "");
    ASSERT_EQ (read.playlist.size(), 2u);
    const auto& bare = read.playlist[0];
    // A missing audioFile attribute still yields a path, a file of this name beside the playlist,
    // so the item is kept rather than dropped.
    EXPECT_EQ (bare.audioFile, list().getSiblingFile ("missing-property"));
    EXPECT_EQ (bare.start, orvn::Timecode{});
    // A missing gain attribute means silence, whereas an empty gain text passed to gain_from_text
    // means unity. The two cases must stay apart.
    EXPECT_EQ (bare.gain, 0.0);
    EXPECT_FALSE (bare.directOut);
    EXPECT_EQ (bare.transform.sx, 1.0f);
    EXPECT_EQ (bare.transform.tx, 0.0f);
    const auto& odd = read.playlist[1];
    // Non-finite numbers are replaced one by one with the default of their own field, 1 for a
    // scale and 0 for a rotation, while the good tz beside them is still read.
    EXPECT_EQ (odd.transform.sx, 1.0f);
    EXPECT_EQ (odd.transform.ry, 0.0f);
    EXPECT_EQ (odd.transform.tz, 0.5f);
}

TEST_F (Playlist_file, unknown_elements_are_logged_and_skipped)
{
    const auto file =
        write_text ("<Playlist><Foo/><PlaylistItem audioFile=\"/abs/x.wav\"><Bar/></PlaylistItem></Playlist>");
    // Created before the read, since the messages it counts are logged while the file is being
    // parsed.
    Juce_log_capture log;
    const auto read = zk::read_playlist_file (file);
    ASSERT_EQ (read.failure, "");
    ASSERT_EQ (read.playlist.size(), 1u);
    EXPECT_EQ (read.playlist[0].audioFile, juce::File ("/abs/x.wav"));
    // One message per unknown element, at playlist level and inside an item alike. The item around
    // Bar is still loaded, and its absolute path is taken as it stands.
    EXPECT_EQ (log.count_containing ("unhandled child type :Foo"), 1u);
    EXPECT_EQ (log.count_containing ("unhandled child type :Bar"), 1u);
}

TEST_F (Playlist_file, a_playlist_without_items_is_empty_and_no_failure)
{
    // An empty list alone does not tell success from failure, so callers have to look at the
    // failure text.
    const auto read = zk::read_playlist_file (write_text ("<?xml version=\"1.0\"?>\n<Playlist/>\n"));
    EXPECT_EQ (read.failure, "");
    EXPECT_TRUE (read.playlist.empty());
}

TEST_F (Playlist_file, unreadable_malformed_and_unsafe_files_give_a_reason)
{
    // Loading is all or nothing: "cut_after_an_item" holds a complete item but no closing root
    // tag, and still yields no items. The doctype and processing instruction cases are well-formed
    // XML that is refused all the same. In "bad_utf8" the byte C3 opens a two-byte sequence, which
    // 28 cannot continue.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not_xml", "hello"},
        {"cut", "<Playlist><PlaylistItem start=\"00:00:01:00\"><Transform sx=\"1"},
        {"cut_after_an_item", "<Playlist><PlaylistItem start=\"00:00:01:00\"/>"},
        {"doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]><Playlist>&a;</Playlist>"},
        {"processing_instruction", "<Playlist><?x y?></Playlist>"},
        {"bad_utf8", "<Playlist><PlaylistItem audioFile=\"\xC3\x28.wav\"/></Playlist>"},
        {"deep", std::string (200, '<') + "x"},
    };
    for (const auto& [name, text] : cases)
    {
        const auto read = zk::read_playlist_file (write_text (text, juce::String (name) + ".ORVNPlaylist"));
        EXPECT_NE (read.failure, "") << name;
        EXPECT_TRUE (read.playlist.empty()) << name;
    }
    EXPECT_NE (zk::read_playlist_file (list ("missing.ORVNPlaylist")).failure, "");
    // A directory exists but is no readable file, so it has to give a reason just as a missing
    // path does.
    EXPECT_NE (zk::read_playlist_file (root()).failure, "");
}

TEST_F (Playlist_file, a_playlist_that_is_a_fifo_is_refused_at_once)
{
    const auto fifo = list ("fifo.ORVNPlaylist");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A reader that opened it without checking the file type would hang this test instead of
    // failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_NE (zk::read_playlist_file (fifo).failure, "");
}

TEST_F (Playlist_file, a_failed_save_keeps_the_old_file_and_says_why)
{
    Playlist playlist;
    playlist.add (item ("00:00:01:00", root().getChildFile ("a.wav"), 1.0, false));
    ASSERT_EQ (zk::write_playlist_file (list(), playlist), "");
    const auto old_text = list().loadFileAsString();

    // The second item makes the new content differ from the saved one, so an unchanged file proves
    // that the refused saves did not touch it.
    playlist.add (item ("00:00:02:00", root().getChildFile ("b.wav"), 1.0, false));
    for (const auto refusal : {orvn_test::Disk_refusal::full, orvn_test::Disk_refusal::read_only})
    {
        // The third argument stands in for the normal file system and makes the save fail in the
        // chosen way. The reason must name the playlist so that a user can tell which file was not
        // saved.
        const auto reason = zk::write_playlist_file (list(), playlist, orvn_test::failing_file_system (refusal));
        EXPECT_TRUE (reason.contains ("a.ORVNPlaylist")) << reason;
        EXPECT_EQ (list().loadFileAsString(), old_text);
    }
    // The playlist is the one file left in the folder, so a failed save leaves no partial or
    // temporary file beside it.
    EXPECT_EQ (list().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

// Adds nothing to the fixture; it gives the tests on cached facts a suite name of their own with
// the same folder handling.
class Cached_properties : public Playlist_file
{
};

TEST_F (Cached_properties, wav_and_flac_facts_are_gathered)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const auto wav_file = root().getChildFile ("a.wav");
    const auto flac_file = root().getChildFile ("b.flac");
    ASSERT_TRUE (orvn_test::write_audio_file (wav, wav_file, 48000.0, 3, 24, 4800));
    ASSERT_TRUE (orvn_test::write_audio_file (flac, flac_file, 44100.0, 2, 16, 44100));

    PlaylistItem a;
    a.audioFile = wav_file;
    const auto wav_facts = a.getCachedProperties();
    EXPECT_TRUE (wav_facts.valid);
    EXPECT_EQ (wav_facts.sampleRate, 48000.0);
    EXPECT_EQ (wav_facts.bitsPerSample, 24u);
    EXPECT_EQ (wav_facts.lengthInSamples, 4800);
    EXPECT_EQ (wav_facts.numChannels, 3u);
    // 4800 samples at 48000 Hz last 0.1 s. No automation file lies beside this one, so the facts
    // are valid at once with a source count of zero.
    EXPECT_DOUBLE_EQ (wav_facts.durationInSeconds(), 0.1);
    EXPECT_EQ (wav_facts.automationSourceCount, 0);

    PlaylistItem b;
    b.audioFile = flac_file;
    const auto flac_facts = b.getCachedProperties();
    EXPECT_EQ (flac_facts.sampleRate, 44100.0);
    EXPECT_EQ (flac_facts.bitsPerSample, 16u);
    EXPECT_EQ (flac_facts.lengthInSamples, 44100);
    EXPECT_EQ (flac_facts.numChannels, 2u);
}

TEST_F (Cached_properties, the_source_count_is_that_of_the_first_key_frame_even_for_direct_out)
{
    juce::WavAudioFormat wav;
    const auto take = root().getChildFile ("Take.wav");
    ASSERT_TRUE (orvn_test::write_audio_file (wav, take, 48000.0, 2, 16, 480));
    const auto automation = zk::encode_automation (orvn_test::moving_sources (5, 0.2));
    // Automation belongs to the audio file with the same base name in the same folder: Take.wav
    // and Take.ORVNAutomation.
    ASSERT_TRUE (root().getChildFile ("Take.ORVNAutomation").replaceWithData (automation.data(), automation.size()));

    PlaylistItem item;
    item.audioFile = take;
    item.directOut = true;
    // The message thread's call decodes no automation: the file's own facts, not valid yet.
    const auto before = item.getCachedProperties();
    EXPECT_FALSE (before.valid);
    EXPECT_EQ (before.numChannels, 2u);
    // The facts reader's decodes it; the next call of the message thread then has it too.
    const auto read = read_item_facts (take);
    EXPECT_TRUE (read.valid);
    EXPECT_EQ (read.automationSourceCount, 5);
    // read_item_facts was given the path and not the item, yet the item now sees the count, so the
    // decoded result is shared by file. Facts that were not valid are therefore not final; the
    // item looks again on its next call.
    const auto facts = item.getCachedProperties();
    EXPECT_TRUE (facts.valid);
    EXPECT_EQ (facts.numChannels, 2u);
    EXPECT_EQ (facts.automationSourceCount, 5);
}

TEST_F (Cached_properties, facts_are_kept_after_the_file_is_replaced)
{
    juce::WavAudioFormat wav;
    const auto file = root().getChildFile ("a.wav");
    ASSERT_TRUE (orvn_test::write_audio_file (wav, file, 48000.0, 2, 16, 480));
    PlaylistItem item;
    item.audioFile = file;
    EXPECT_EQ (item.getCachedProperties().numChannels, 2u);

    // The new file differs in rate, channels, depth and length, so stale and fresh facts cannot be
    // confused.
    ASSERT_TRUE (orvn_test::write_audio_file (wav, file, 44100.0, 6, 24, 100));
    // Copied after the replacement, so a rate of 48000 can only come from facts carried over with
    // the item. A newly built item for the same path has none and reads the new file, with its 6
    // channels.
    const auto copy = item;
    EXPECT_EQ (item.getCachedProperties().numChannels, 2u);
    EXPECT_EQ (copy.getCachedProperties().sampleRate, 48000.0);
    PlaylistItem rebuilt;
    rebuilt.audioFile = file;
    EXPECT_EQ (rebuilt.getCachedProperties().numChannels, 6u);
}

TEST_F (Cached_properties, a_fifo_or_missing_file_gives_zero_facts_at_once)
{
    const auto fifo = root().getChildFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The automation path is a FIFO too, so neither the audio nor the automation lookup may open
    // its file in a way that waits for a writer. /dev/zero adds a device whose data never ends.
    ASSERT_EQ (::mkfifo (root().getChildFile ("fifo.ORVNAutomation").getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& file : {fifo, root().getChildFile ("missing.wav"), juce::File ("/dev/zero")})
    {
        PlaylistItem item;
        item.audioFile = file;
        const auto facts = item.getCachedProperties();
        // Valid means that the facts are settled, not that the file can be played: an unusable
        // file gives valid facts that are all zero.
        EXPECT_TRUE (facts.valid);
        EXPECT_EQ (facts.sampleRate, 0.0);
        EXPECT_EQ (facts.numChannels, 0u);
        EXPECT_EQ (facts.automationSourceCount, 0);
        // With a sample rate of zero the duration has to be a plain 0; dividing zero by zero would
        // give NaN, which equals nothing.
        EXPECT_EQ (facts.durationInSeconds(), 0.0);
    }
}
} // namespace
