/*
 * Builds WAV files byte by byte from nested chunk strings, or makes one with sox and ffmpeg, and
 * puts each through the cycle in check_save_of. The cycle shows the file, saves it untouched and
 * compares all bytes, then edits the title, saves again and compares the tags. ffprobe and
 * exiftool read the tags before and after the edit, so the result does not rest on the panel's own
 * reader. The file is rewritten in place, so each snapshot has to be taken before the save it is
 * compared with.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "UI/Player/TrackInfoPanel.h"
#include "common/Recorded_alerts.h"
#include "player/Metadata_readers.h"
#include "ui/Message_loop.h"

// The TRACK INFO panel over WAV files whose INFO lists other programs wrote: every value
// shows, a SAVE without edits leaves the file as it was, and an edit changes that value only.
namespace track_info_layouts_test
{
using namespace std::string_literals;
using orvn_test::exiftool_tags;
using orvn_test::ffprobe_tags;
using orvn_test::properties_but;
using orvn_test::quoted_path;
using orvn_test::run_command;

// RIFF sizes and numbers are stored lowest byte first: 48000 is 0xBB80 and becomes 80 BB 00 00.
std::string little_endian (uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
    return bytes;
}

// A chunk with its pad byte after an odd-length body.
std::string chunk (const std::string& id, const std::string& body)
{
    // The size field leaves out the pad byte. "Tone A Title" with its NUL is 13 bytes, so the
    // field says 13 while the chunk takes 8 + 13 + 1 = 22. The s suffix keeps the NUL, which a
    // plain literal would lose on conversion to a string.
    return id + little_endian (static_cast<uint32_t> (body.size())) + body + (body.size() % 2 != 0 ? "\0"s : ""s);
}

// The INFO type is part of the LIST body and counts in its size. Entries arrive already padded, so
// the next one starts at an even offset.
std::string info (const std::vector<std::string>& entries)
{
    std::string body = "INFO";
    for (const auto& entry : entries)
        body += entry;
    return chunk ("LIST", body);
}

// 10 ms of silence, 16-bit mono at 48 kHz.
std::string fmt_chunk()
{
    std::string body;
    // PCM (1), one channel, 48000 frames and 96000 bytes a second, 2 bytes a frame, 16 bits a
    // sample. Rate, byte rate and frame size must agree: 48000 * 2 = 96000.
    body += "\x01\x00\x01\x00"s + little_endian (48000) + little_endian (96000) + "\x02\x00\x10\x00"s;
    return chunk ("fmt ", body);
}

std::string data_chunk()
{
    // 480 frames of 2 bytes each, which at 48 kHz is the 10 ms.
    return chunk ("data", std::string (960, '\0'));
}

std::string wave (const std::vector<std::string>& chunks)
{
    std::string body = "WAVE";
    for (const auto& c : chunks)
        body += c;
    // The RIFF size counts WAVE and the chunks, but not the 8 bytes of RIFF and the size itself.
    return "RIFF" + little_endian (static_cast<uint32_t> (body.size())) + body;
}

struct Layout
{
    const char* name;
    // Full of NUL bytes, so it has to be written with its size and not as a C string.
    std::string bytes;
    // What the panel shows for artist, title and comment.
    std::map<juce::String, juce::String> shown;
};

// Each case strains a different step of walking the chunks: skipping a pad byte, passing a body of
// 0 or 1 bytes, stepping over unknown keys, joining two INFO lists, and passing a LIST that is not
// INFO. Where a key is absent from the file, the expected value is an empty string, so its row is
// checked too.
std::vector<Layout> layouts()
{
    return {
        {"an odd-length entry with its pad byte before the next, before the audio",
         wave (
             {fmt_chunk(),
              info (
                  {chunk ("IART", "Test Artist\0"s), chunk ("ICMT", "line one\0"s), chunk ("INAM", "Tone A Title\0"s)}),
              data_chunk()}),
         {{"IART", "Test Artist"}, {"INAM", "Tone A Title"}, {"ICMT", "line one"}}},
        {"even lengths only, after the audio",
         wave ({fmt_chunk(), data_chunk(), info ({chunk ("IART", "Artists\0"s), chunk ("INAM", "Night\0"s)})}),
         {{"IART", "Artists"}, {"INAM", "Night"}, {"ICMT", ""}}},
        {"empty values: no bytes, and a lone NUL",
         wave ({fmt_chunk(),
                info ({chunk ("ICMT", ""s), chunk ("IART", "\0"s), chunk ("INAM", "After empty\0"s)}),
                data_chunk()}),
         {{"IART", ""}, {"INAM", "After empty"}, {"ICMT", ""}}},
        {"keys nobody here shows, odd and even, between known ones",
         wave ({fmt_chunk(),
                data_chunk(),
                info ({chunk ("IXYZ", "abcd\0"s),
                       chunk ("IART", "Known\0"s),
                       chunk ("GENR", "Ambient\0"s),
                       chunk ("ICMT", "c\0"s),
                       chunk ("INAM", "Last one\0"s)})}),
         {{"IART", "Known"}, {"INAM", "Last one"}, {"ICMT", "c"}}},
        {"an INFO list before the audio and another after it",
         wave ({fmt_chunk(),
                info ({chunk ("IART", "First list\0"s)}),
                data_chunk(),
                info ({chunk ("INAM", "Second list\0"s), chunk ("ICMT", "odd\0"s)})}),
         {{"IART", "First list"}, {"INAM", "Second list"}, {"ICMT", "odd"}}},
        {"a list of labels before the INFO list",
         wave ({fmt_chunk(),
                data_chunk(),
                chunk ("LIST", "adtl"s + chunk ("labl", little_endian (1) + "marker\0"s)),
                info ({chunk ("INAM", "After labels\0"s), chunk ("IART", "x\0"s)})}),
         {{"IART", "x"}, {"INAM", "After labels"}, {"ICMT", ""}}},
    };
}

class TrackInfo_layouts : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    static juce::Label& value (TrackInfoPanel& panel, const juce::String& id)
    {
        for (auto* label : panel.getValueLabels())
            if (label->getName() == id)
                return *label;
        throw std::runtime_error ("no row " + id.toStdString());
    }

    // SAVE as a click makes it, and the wait for the write to end and show.
    void save (TrackInfoPanel& panel)
    {
        // triggerClick only posts the click, so isWriting is still false when it returns.
        panel.getSaveButton().triggerClick();
        const auto give_up = juce::Time::getMillisecondCounter() + 30000;
        // Pumps before the first check; a plain while loop would see an idle panel and leave
        // before the click had arrived. Waiting for isEnabled as well covers the time the panel
        // stays busy.
        do
            orvn_test::pump (20);
        while ((panel.isWriting() || !panel.isEnabled()) && juce::Time::getMillisecondCounter() < give_up);
        ASSERT_FALSE (panel.isWriting());
        // gtest evaluates the streamed text only on failure, so warnings[0] is not read when the
        // list is empty.
        ASSERT_TRUE (alerts.warnings.empty()) << alerts.warnings[0].second;
    }

    static juce::MemoryBlock bytes_of (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Shows the file, checks the values shown, saves without edits and with one edit.
    void check_save_of (const juce::File& file, const std::map<juce::String, juce::String>& shown)
    {
        TrackInfoPanel panel (exitBlocker, alerts);
        panel.setCurrentFile (file);
        for (const auto& [id, text] : shown)
            EXPECT_EQ (value (panel, id).getText(), text) << id;
        // The picture is drawn only if the variable names a folder, and only for t.wav, the file
        // made by ffmpeg.
        if (const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
            folder != nullptr && *folder != '\0' && file.getFileName() == "t.wav")
        {
            juce::FileOutputStream out (juce::File (folder).getChildFile ("track-info-ffmpeg-tags.png"));
            // FileOutputStream opens an existing file at its end, so an older picture has to be
            // cut away first.
            if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
                juce::PNGImageFormat().writeImageToStream (
                    panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f), out);
        }

        const auto before = bytes_of (file);
        save (panel);
        EXPECT_EQ (bytes_of (file), before) << "a SAVE without edits changes nothing";

        // Read after the untouched save, so what differs later comes from the title edit alone.
        const auto probed = ffprobe_tags (file);
        const auto exif = exiftool_tags (file);
        value (panel, "INAM").setText ("Edited title", juce::sendNotification);
        save (panel);
        const auto probed_after = ffprobe_tags (file);
        const auto exif_after = exiftool_tags (file);
        EXPECT_EQ (probed_after["title"].toString(), "Edited title");
        EXPECT_EQ (exif_after["Title"].toString(), "Edited title");
        EXPECT_EQ (properties_but (probed_after, {"title"}), properties_but (probed, {"title"}));
        // Size and dates change with any rewrite of the file, so they are left out on both sides
        // along with the title.
        EXPECT_EQ (
            properties_but (exif_after,
                            {"Title", "FileSize", "FileModifyDate", "FileAccessDate", "FileInodeChangeDate"}),
            properties_but (exif, {"Title", "FileSize", "FileModifyDate", "FileAccessDate", "FileInodeChangeDate"}));
        // After the save the other rows must still show their first values, including those
        // expected to be empty.
        for (const auto& [id, text] : shown)
            EXPECT_EQ (value (panel, id).getText(), id == "INAM" ? juce::String ("Edited title") : text) << id;
    }

    juce::TemporaryFile folder;
    std::atomic<int> exitBlocker{0};
    Recorded_alerts alerts;
};

TEST_F (TrackInfo_layouts, info_lists_as_other_programs_write_them_show_whole_and_save_only_the_edit)
{
    for (const auto& layout : layouts())
    {
        SCOPED_TRACE (layout.name);
        // The same name serves all layouts. Each pass replaces the contents and checks them with a
        // new panel.
        const auto file = folder.getFile().getChildFile ("song.wav");
        ASSERT_TRUE (file.replaceWithData (layout.bytes.data(), layout.bytes.size()));
        check_save_of (file, layout.shown);
    }
}

TEST_F (TrackInfo_layouts, an_ffmpeg_tagged_wav_shows_its_title_and_keeps_every_tag_through_save)
{
    const auto plain = folder.getFile().getChildFile ("a.wav");
    const auto tagged = folder.getFile().getChildFile ("t.wav");
    // sox makes 12 seconds of a 24-bit stereo tone, so this WAV differs from the hand-made ones in
    // format and length too.
    run_command ("sox -n -r 48000 -b 24 -c 2 " + quoted_path (plain) + " synth 12 sine 440 2>&1");
    // -c copy passes the audio through unencoded; ffmpeg adds the tags and an encoder tag of its
    // own.
    run_command (
        "ffmpeg -v error -i " + quoted_path (plain) +
        " -c copy -metadata artist='Test Artist' -metadata comment='line one' -metadata title='Tone A Title' " +
        quoted_path (tagged) + " 2>&1");
    // If either command failed, the test stops here instead of failing later on missing tags.
    ASSERT_TRUE (tagged.existsAsFile());
    const auto tags = ffprobe_tags (tagged);
    ASSERT_EQ (tags["title"].toString(), "Tone A Title");
    // This tag was not asked for on the command line and has no expected row below, so it stands
    // for the tags a save must carry over unseen.
    ASSERT_TRUE (tags.hasProperty ("encoder"));

    check_save_of (tagged, {{"IART", "Test Artist"}, {"INAM", "Tone A Title"}, {"ICMT", "line one"}});
    EXPECT_EQ (ffprobe_tags (tagged)["encoder"].toString(), tags["encoder"].toString());
}
} // namespace track_info_layouts_test
