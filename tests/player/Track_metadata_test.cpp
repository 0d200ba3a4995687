/*
 * Checks how edited track metadata is saved: into a WAV's own INFO list where the file can be
 * rewritten, otherwise into a side file next to it, with a message when a WAV was refused. A test
 * makes an audio file in its own temporary folder, records its bytes, chunks or mode bits, saves
 * new values and compares again. save() reads the present metadata first and lays the changes over
 * it, so the audio file must exist before the call. Some refusals are checked one level lower,
 * straight through replace_wav_info, which returns its reason as text. Command-line tools such as
 * sox, ffprobe, exiftool and mediainfo must be installed, as they read the result independently of
 * this program.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "DSP/Player/PlaylistItem.h"
#include "DSP/Player/Track_metadata.h"
#include "DSP/Player/Wav_info_editor.h"
#include "common/Failing_file_system.h"
#include "player/Audio_files.h"

namespace
{
// The ids handed to the writer as the ones the user can see. GENR and ICRD are left out on purpose
// for entries_not_shown_survive_and_an_emptied_field_disappears, so adding them here would take
// away what that test checks.
const juce::StringArray shown_ids{"IART", "INAM", "ICMT", "ICOP", "IPRO", "ISDT", "IENG", "ITCH", "TURL"};

const juce::String title = "Night Drive";
// Mixes UTF-8 sequences of two bytes (ë is C3 AB) and three bytes (the dash is E2 80 93). The last
// character has no Latin-1 code, so a reader or writer that falls back to one byte per character
// cannot give this value back.
const juce::String artist = juce::CharPointer_UTF8 ("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m \xe2\x80\x93 \xe6\x97\xa5");
const juce::String comment = "first line\nsecond line";

// Returns what the command prints on standard output, or an empty string if the pipe can't be
// opened. The exit status is dropped, so callers check that the expected file exists or look for
// known text in the output.
std::string run (const juce::String& command)
{
    std::string output;
    if (auto* pipe = ::popen (command.toRawUTF8(), "r"))
    {
        char buffer[4096];
        // Ends at the first read of zero bytes, which is the end of the output. Appending by
        // count, not as a C string, keeps zero bytes.
        for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            output.append (buffer, n);
        ::pclose (pipe);
    }
    return output;
}

juce::String quoted (const juce::File& file)
{
    // Single quotes keep spaces and shell characters in the path literal; a path that itself holds
    // a single quote would end the quoting early.
    return "'" + file.getFullPathName() + "'";
}

// The file's chunks by id, in order, with their bytes.
std::vector<std::pair<std::string, std::string>> chunks_of (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    std::vector<std::pair<std::string, std::string>> chunks;
    // Starts behind the 12 bytes of "RIFF", the size and the form type, and goes on while a full
    // 8-byte chunk header is left. A missing or very short file therefore gives an empty list.
    for (std::size_t at = 12; at + 8 <= bytes.getSize();)
    {
        // The size is stored low byte first: 1C 00 00 00 is 28.
        const auto size =
            static_cast<std::size_t> (data[at + 4] | data[at + 5] << 8 | data[at + 6] << 16 | data[at + 7] << 24);
        // The body is cut to the bytes that exist, so a chunk claiming too much is not read past
        // the end of the buffer. The text built below still holds the claimed size.
        const auto body = juce::MemoryBlock (data + at + 8, std::min (size, bytes.getSize() - at - 8));
        // The INFO list is told by its form type; every other chunk by a digest of its bytes.
        chunks.emplace_back (
            std::string (reinterpret_cast<const char*> (data + at), 4),
            std::string (static_cast<const char*> (body.getData()), std::min<std::size_t> (4, body.getSize())) + " " +
                std::to_string (size) + " " +
                std::to_string (juce::DefaultHashFunctions::generateHash (body.toBase64Encoding(), 1 << 30)));
        // A chunk of odd size is followed by one padding byte that its size does not count: size 3
        // moves on by 8 + 3 + 1 = 12.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

std::vector<std::pair<std::string, std::string>> without_info (std::vector<std::pair<std::string, std::string>> chunks)
{
    // Relies on chunks_of putting the first four bytes of the body at the start of the text. A
    // LIST of another form type stays in the comparison, and the order of the remaining chunks is
    // kept.
    std::erase_if (chunks,
                   [] (const auto& chunk) { return chunk.first == "LIST" && chunk.second.starts_with ("INFO"); });
    return chunks;
}

juce::ValueTree metadata_with (const juce::File& file, const std::map<juce::String, juce::String>& changes)
{
    // Starting from what the file holds now makes the result a full set of values, so entries the
    // test does not name are passed to the writer too.
    auto tree = zk::read_track_metadata (file);
    for (const auto& [id, value] : changes)
    {
        auto child = tree.getChildWithProperty ("name", id);
        if (!child.isValid())
        {
            // A ValueTree is a handle to shared data, so the value set below, after the append,
            // still lands in the tree. No undo manager is involved, hence the nullptr arguments.
            child = juce::ValueTree ("Property", {{"name", id}});
            tree.appendChild (child, nullptr);
        }
        child.setProperty ("value", value, nullptr);
    }
    return tree;
}

juce::StringPairArray map_of (const juce::ValueTree& tree)
{
    // Setting a key twice keeps the later value, so two children of the same name end up as one
    // entry.
    juce::StringPairArray map;
    for (const auto& child : tree)
        map.set (child["name"].toString(), child["value"].toString());
    return map;
}

zk::Metadata_write_result save (const juce::File& file, const std::map<juce::String, juce::String>& changes)
{
    // The map and the tree passed to the writer come from this one tree, so they always agree in
    // these tests.
    const auto tree = metadata_with (file, changes);
    return zk::write_track_metadata (file, map_of (tree), tree, shown_ids);
}

juce::String value_of (const juce::ValueTree& tree, const juce::String& name)
{
    // A missing entry gives an empty string, just like an entry with an empty value. Tests that
    // need to tell the two apart ask for the child's isValid() instead.
    return tree.getChildWithProperty ("name", name)["value"].toString();
}

// Gives each test a directory of its own under a fresh temporary name. Tests can therefore count
// the files in it to prove that no temporary or side file was left behind.
class Track_metadata : public ::testing::Test
{
protected:
    // TemporaryFile only picks a name, so the directory has to be made here. If that fails, the
    // fatal assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory()); }
    // Deletes the contents as well, which the TemporaryFile would not do for a directory that
    // still holds files.
    void TearDown() override { folder.getFile().deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

    juce::TemporaryFile folder;
};

TEST_F (Track_metadata, values_saved_into_a_wav_read_back_byte_exact_by_three_independent_readers)
{
    const auto wav = file ("song.wav");
    // 32-bit integer PCM with a channel mask: both must stay as they are.
    run ("sox -n -b 32 -e signed-integer -c 3 -r 48000 " + quoted (wav) + " synth 0.2 sine 440 sine 550 sine 660 2>&1");
    ASSERT_TRUE (wav.existsAsFile());
    // Hashes the decoded samples without any header, so a changed INFO list has no influence but a
    // shifted or lost sample does.
    const auto audio_before = run ("sox " + quoted (wav) + " -t raw - | sha256sum");
    const auto format_before = run ("soxi -t -r -c -s -b -e " + quoted (wav));
    const auto chunks_before = chunks_of (wav);

    const auto result = save (wav, {{"INAM", title}, {"IART", artist}, {"ICMT", comment}});
    EXPECT_TRUE (result.inFile);
    EXPECT_EQ (result.problem, "");
    EXPECT_FALSE (zk::metadata_side_file (wav).exists());

    const auto read = zk::read_track_metadata (wav);
    EXPECT_EQ (value_of (read, "INAM"), title);
    EXPECT_EQ (value_of (read, "IART"), artist);
    EXPECT_EQ (value_of (read, "ICMT"), comment);

    // The charset option makes exiftool take the INFO text as UTF-8. Its JSON is an array with one
    // object per file, hence the [0].
    const auto exif = juce::JSON::parse (run ("exiftool -charset RIFF=UTF8 -RIFF:All -j " + quoted (wav)))[0];
    EXPECT_EQ (exif["Title"].toString(), title);
    EXPECT_EQ (exif["Artist"].toString(), artist);
    EXPECT_EQ (exif["Comment"].toString(), comment);

    const auto probe = juce::JSON::parse (run ("ffprobe -v error -show_entries format_tags -of json " + quoted (wav)));
    const auto tags = probe["format"]["tags"];
    EXPECT_EQ (tags["title"].toString(), title);
    EXPECT_EQ (tags["artist"].toString(), artist);
    EXPECT_EQ (tags["comment"].toString(), comment);

    // This mediainfo takes INFO text as Latin-1, shows the artist as "Director" and line
    // breaks as " / ": its characters, one byte each, must be the bytes written.
    const auto info = juce::JSON::parse (run ("mediainfo --Output=JSON " + quoted (wav)));
    const auto general = info["media"]["track"][0];
    EXPECT_EQ (general["Title"].toString(), title);
    // Undoes the Latin-1 reading by turning each character code back into one byte: ë was written
    // as C3 AB, comes back as the two characters U+00C3 and U+00AB, and becomes C3 AB again.
    std::string director_bytes;
    for (const auto character : general["Director"].toString())
        director_bytes.push_back (static_cast<char> (character));
    EXPECT_EQ (director_bytes, artist.toStdString());
    EXPECT_EQ (general["Comment"].toString(), comment.replace ("\n", " / "));

    EXPECT_EQ (run ("sox " + quoted (wav) + " -t raw - | sha256sum"), audio_before);
    EXPECT_EQ (run ("soxi -t -r -c -s -b -e " + quoted (wav)), format_before);
    // If soxi failed, both outputs could be empty and still compare equal. Looking for the
    // encoding's name rules that out, and shows that the file began as integer PCM.
    EXPECT_NE (format_before.find ("Signed Integer PCM"), std::string::npos) << format_before;
    // Only the later list is filtered, so this also needs the file to have had no INFO list before
    // the save. Comparing the vectors checks the order of the chunks as well as their contents.
    EXPECT_EQ (without_info (chunks_of (wav)), chunks_before);
}

TEST_F (Track_metadata, a_bext_description_cue_points_and_unknown_chunks_survive_and_the_info_is_written)
{
    const auto wav = file ("take.wav");
    run ("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.2 -c:a pcm_s24le -write_bext 1 "
         "-metadata description='A description in bext' -metadata originator=ORVN " +
         quoted (wav) + " 2>&1");
    ASSERT_TRUE (wav.existsAsFile());
    // A cue point and a chunk nobody here knows, appended by hand.
    {
        juce::MemoryBlock bytes;
        wav.loadFileAsData (bytes);
        juce::MemoryOutputStream extra;
        extra.write ("cue ", 4);
        // 28 bytes are the count (4) and one cue point of 24: its id 7 and position 0, the id
        // "data", then chunk start 0, block start 0 and sample offset 1234. writeInt stores the
        // low byte first, as RIFF needs.
        extra.writeInt (28);
        extra.writeInt (1);
        for (const int field : {7, 0})
            extra.writeInt (field);
        extra.write ("data", 4);
        for (const int field : {0, 0, 1234})
            extra.writeInt (field);
        extra.write ("zyxw", 4);
        // The odd size is deliberate: three bytes count, and the fourth one written below is
        // padding. An editor that forgets the padding would look for the next chunk one byte too
        // early.
        extra.writeInt (3);
        extra.write ("abc\0", 4);
        bytes.append (extra.getData(), extra.getDataSize());
        auto* data = static_cast<uint8_t*> (bytes.getData());
        // The RIFF size counts the file without its first 8 bytes. It must grow with the appended
        // chunks, or they would lie outside the RIFF form.
        const auto riff = static_cast<uint32_t> (bytes.getSize() - 8);
        for (int i = 0; i < 4; ++i)
            data[4 + i] = static_cast<uint8_t> (riff >> (8 * i));
        ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    const auto chunks_before = chunks_of (wav);
    const auto hidden_before = zk::read_track_metadata (wav);
    // Makes sure the description really is in the file before the save; without it the later
    // checks would say nothing about survival.
    ASSERT_TRUE (hidden_before.getChildWithProperty ("name", "bwav description").isValid());

    const auto result = save (wav, {{"INAM", title}});
    ASSERT_TRUE (result.inFile) << result.problem;
    // Filtered on both sides here, because the file may already carry an INFO list from the tool
    // that wrote it.
    EXPECT_EQ (without_info (chunks_of (wav)), without_info (chunks_before));
    const auto after = zk::read_track_metadata (wav);
    EXPECT_EQ (value_of (after, "INAM"), title);
    EXPECT_EQ (value_of (after, "bwav description"), "A description in bext");
    EXPECT_EQ (value_of (after, "NumCuePoints"), value_of (hidden_before, "NumCuePoints"));
    const auto tags = juce::JSON::parse (
        run ("ffprobe -v error -show_entries format_tags -of json " + quoted (wav)))["format"]["tags"];
    EXPECT_EQ (tags["title"].toString(), title);
    const auto exif = juce::JSON::parse (run ("exiftool -charset RIFF=UTF8 -RIFF:All -j " + quoted (wav)))[0];
    EXPECT_EQ (exif["Description"].toString(), "A description in bext");
    EXPECT_EQ (exif["Title"].toString(), title);
}

TEST_F (Track_metadata, entries_not_shown_survive_and_an_emptied_field_disappears)
{
    const auto wav = file ("song.wav");
    juce::WavAudioFormat format;
    juce::StringPairArray metadata;
    metadata.set ("INAM", "Old title");
    metadata.set ("GENR", "Ambient");
    metadata.set ("ICRD", "2026");
    ASSERT_TRUE (orvn_test::write_audio_file (format, wav, 48000.0, 2, 16, 480, metadata));

    // INAM is a shown id with an empty value, which means removal. GENR and ICRD are not shown
    // ids, so they must come through although the user never saw them.
    ASSERT_TRUE (save (wav, {{"INAM", ""}, {"IART", artist}}).inFile);
    const auto after = zk::read_track_metadata (wav);
    // Asks for the entry itself, since value_of would return an empty string for an entry kept
    // with an empty value too.
    EXPECT_FALSE (after.getChildWithProperty ("name", "INAM").isValid());
    EXPECT_EQ (value_of (after, "IART"), artist);
    EXPECT_EQ (value_of (after, "GENR"), "Ambient");
    EXPECT_EQ (value_of (after, "ICRD"), "2026");
}

TEST_F (Track_metadata, the_mode_bits_of_a_wav_stay)
{
    const auto wav = file ("song.wav");
    juce::WavAudioFormat format;
    ASSERT_TRUE (orvn_test::write_audio_file (format, wav, 48000.0, 1, 16, 480));
    // An owner and group mode that a newly created file would hardly get by default, so a rewrite
    // that forgets to carry the bits over shows up.
    ASSERT_EQ (::chmod (wav.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_TRUE (save (wav, {{"INAM", title}}).inFile);
    struct stat status
    {
    };
    ASSERT_EQ (::stat (wav.getFullPathName().toRawUTF8(), &status), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ (status.st_mode & 07777, 0640u);
    // The one file is the WAV itself, so neither a temporary nor a side file has stayed.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (Track_metadata, a_flac_stays_byte_identical_and_gets_a_side_file)
{
    const auto flac = file ("song.flac");
    juce::FlacAudioFormat format;
    ASSERT_TRUE (orvn_test::write_audio_file (format, flac, 44100.0, 2, 16, 4410));
    juce::MemoryBlock before;
    flac.loadFileAsData (before);

    // With no side file yet, reading gives a valid but empty "MetaData" tree, not an invalid one,
    // so callers can append to it straight away.
    const auto empty = zk::read_track_metadata (flac);
    EXPECT_EQ (empty.getType().toString(), "MetaData");
    EXPECT_EQ (empty.getNumChildren(), 0);

    const auto result = save (flac, {{"INAM", title}, {"ICMT", comment}});
    EXPECT_FALSE (result.inFile);
    EXPECT_TRUE (result.inSideFile);
    // A side file is the normal place for a FLAC, so there is nothing to tell the user, unlike for
    // a WAV that is refused.
    EXPECT_EQ (result.problem, "");
    juce::MemoryBlock after;
    flac.loadFileAsData (after);
    EXPECT_EQ (after, before);

    const auto side = folder.getFile().getChildFile ("song.flac.info");
    ASSERT_TRUE (side.existsAsFile());
    const auto text = side.loadFileAsString();
    // Fixes the layout of the side file, down to the CRLF line ends and the blank line behind the
    // declaration. A change of the XML writer's settings fails here.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MetaData>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<Property name=\"INAM\" value=\"Night Drive\"/>\r\n")) << text;
    const auto read = zk::read_track_metadata (flac);
    EXPECT_EQ (value_of (read, "INAM"), title);
    EXPECT_EQ (value_of (read, "ICMT"), comment);
}

TEST_F (Track_metadata, a_read_only_wav_is_left_alone_its_values_go_to_the_side_file_and_the_user_is_told)
{
    const auto wav = file ("song.wav");
    juce::WavAudioFormat format;
    ASSERT_TRUE (orvn_test::write_audio_file (format, wav, 48000.0, 1, 16, 480));
    ASSERT_EQ (::chmod (wav.getFullPathName().toRawUTF8(), 0444), 0);
    juce::MemoryBlock before;
    wav.loadFileAsData (before);

    const auto result = save (wav, {{"INAM", title}});
    EXPECT_FALSE (result.inFile);
    EXPECT_TRUE (result.inSideFile);
    // The save succeeded in the side file, yet the problem text is set: it must give the reason
    // and name the file where the values went.
    EXPECT_TRUE (result.problem.contains ("read-only")) << result.problem;
    EXPECT_TRUE (result.problem.contains ("song.wav.info")) << result.problem;
    juce::MemoryBlock after;
    wav.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_TRUE (zk::metadata_side_file (wav).existsAsFile());
}

TEST_F (Track_metadata, rf64_and_damaged_wavs_are_not_edited)
{
    const auto rf64 = file ("big.wav");
    // The option forces the RF64 form even for a tenth of a second of sound, so no file of several
    // gigabytes is needed.
    run ("ffmpeg -v error -f lavfi -i sine=duration=0.1 -rf64 always " + quoted (rf64) + " 2>&1");
    ASSERT_TRUE (rf64.existsAsFile());
    juce::MemoryBlock before;
    rf64.loadFileAsData (before);
    const auto result = save (rf64, {{"INAM", title}});
    EXPECT_FALSE (result.inFile);
    EXPECT_TRUE (result.problem.contains ("RF64")) << result.problem;
    juce::MemoryBlock after;
    rf64.loadFileAsData (after);
    EXPECT_EQ (after, before);

    // A file cut short: its sizes claim more than it holds.
    const auto cut = file ("cut.wav");
    juce::WavAudioFormat format;
    juce::MemoryBlock whole;
    ASSERT_TRUE (orvn_test::write_audio_file (format, cut, 48000.0, 1, 16, 4800));
    cut.loadFileAsData (whole);
    whole.setSize (whole.getSize() - 100);
    ASSERT_TRUE (cut.replaceWithData (whole.getData(), whole.getSize()));
    juce::StringPairArray values;
    values.set ("INAM", title);
    // Calls the editor directly, without the side file as a fallback, so the refusal itself is
    // what gets checked.
    EXPECT_NE (zk::replace_wav_info (cut, values, shown_ids), "");
    juce::MemoryBlock unchanged;
    cut.loadFileAsData (unchanged);
    EXPECT_EQ (unchanged, whole);
}
} // namespace

namespace
{
TEST_F (Track_metadata, a_full_disk_leaves_the_wav_as_it_was_and_no_temporary_file)
{
    const auto wav = file ("song.wav");
    juce::WavAudioFormat format;
    ASSERT_TRUE (orvn_test::write_audio_file (format, wav, 48000.0, 2, 16, 48000));
    juce::MemoryBlock before;
    wav.loadFileAsData (before);
    juce::StringPairArray values;
    values.set ("INAM", title);
    // Both refusals run against the same WAV, so the second round also depends on the first having
    // changed nothing and left nothing behind.
    for (const auto refusal : {orvn_test::Disk_refusal::full, orvn_test::Disk_refusal::one_page_free})
    {
        const auto reason = zk::replace_wav_info (wav, values, shown_ids, orvn_test::failing_file_system (refusal));
        EXPECT_TRUE (reason.contains ("song.wav")) << reason;
        juce::MemoryBlock after;
        wav.loadFileAsData (after);
        EXPECT_EQ (after, before);
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
    }
}
} // namespace

namespace
{
TEST_F (Track_metadata, a_wav_whose_chunk_claims_gigabytes_is_not_read_as_wav)
{
    const auto wav = file ("huge.wav");
    juce::WavAudioFormat format;
    ASSERT_TRUE (orvn_test::write_audio_file (format, wav, 48000.0, 1, 16, 48));
    {
        // An existing file is opened at its end, so the chunk is added behind the good ones. The
        // block closes the stream, and so flushes it, before the file is read.
        juce::FileOutputStream out (wav);
        out.write ("bext", 4);
        // Claims 4,294,967,040 bytes while only five follow. A reader that allocates by this size
        // before checking it would ask for about 4 GB.
        out.writeInt (static_cast<int> (0xFFFFFF00u));
        out.write ("short", 5);
    }
    EXPECT_FALSE (zk::wav_chunks_fit (wav));
    EXPECT_FALSE (zk::opens_as_wav (wav));
    EXPECT_EQ (zk::read_track_metadata (wav).getNumChildren(), 0);
    PlaylistItem item;
    item.audioFile = wav;
    // The playlist goes through the same kind of file by its own route and must end up with no
    // channels, not a crash or a huge allocation.
    EXPECT_EQ (item.getCachedProperties().numChannels, 0u);

    // The counterpart: a well-formed file passes, so the check does not simply refuse everything.
    const auto fine = file ("fine.wav");
    ASSERT_TRUE (orvn_test::write_audio_file (format, fine, 48000.0, 1, 16, 48));
    EXPECT_TRUE (zk::wav_chunks_fit (fine));
}
} // namespace

namespace
{
TEST_F (Track_metadata, a_wav_named_through_a_symbolic_link_is_edited_where_it_lies_and_the_link_stays)
{
    const auto real_folder = file ("music");
    ASSERT_TRUE (real_folder.createDirectory());
    // The target lies in a folder of its own, so a temporary file left beside it can be told from
    // the link's neighbours.
    const auto real = real_folder.getChildFile ("song.wav");
    juce::WavAudioFormat format;
    ASSERT_TRUE (orvn_test::write_audio_file (format, real, 48000.0, 1, 16, 480));
    const auto link = file ("link.wav");
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto result = save (link, {{"INAM", title}});
    EXPECT_TRUE (result.inFile) << result.problem;
    // Renaming a finished file onto the link's own path would replace the link with a plain file
    // and leave the target unedited; these checks catch both.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    EXPECT_EQ (value_of (zk::read_track_metadata (real), "INAM"), title);
    EXPECT_EQ (real_folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file stays";
    EXPECT_FALSE (zk::metadata_side_file (link).exists());
}

TEST_F (Track_metadata, a_wav_with_another_hard_link_is_left_as_it_is_and_the_user_is_told)
{
    const auto wav = file ("song.wav");
    juce::WavAudioFormat format;
    ASSERT_TRUE (orvn_test::write_audio_file (format, wav, 48000.0, 1, 16, 480));
    const auto other = file ("other name.wav");
    // Two names for one file. Replacing one name by a rename would leave the other with the old
    // contents, so the editor has to refuse.
    ASSERT_EQ (::link (wav.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
    juce::MemoryBlock before;
    wav.loadFileAsData (before);

    const auto result = save (wav, {{"INAM", title}});
    EXPECT_FALSE (result.inFile);
    EXPECT_TRUE (result.problem.contains ("hard links")) << result.problem;
    EXPECT_TRUE (result.problem.contains ("song.wav.info")) << result.problem;
    for (const auto& name : {wav, other})
    {
        juce::MemoryBlock after;
        name.loadFileAsData (after);
        EXPECT_EQ (after, before) << name.getFileName();
    }
    struct stat status
    {
    };
    ASSERT_EQ (::stat (wav.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_nlink, 2u) << "both names still share the file";
}
} // namespace
