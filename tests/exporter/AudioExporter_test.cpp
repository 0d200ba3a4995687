// Takes of blocks handed to the recorder as the processor hands them, read back by JUCE, sox
// and ffprobe.
#include <algorithm>

#include <gtest/gtest.h>

#include "DSP/Exporter/Take_file_names.h"
#include "DSP/Exporter/Take_writer.h"
#include "DSP/Player/Automation_codec.h"
#include "exporter/Exporter_test_support.h"

namespace
{
using namespace exporter_test;

// Records takes through the exporter from blocks whose samples depend on channel and absolute
// frame. A test starts a take, feeds it, stops it and compares the file with the same signal made
// in one piece. The running count of fed frames ties the blocks together and has to be reset when
// a test records a second take it compares from frame 0.
class Take_test : public Exporter_fixture
{
protected:
    // Does not check that the take began, since some tests expect the start to be refused.
    void start (const juce::File& file, bool trim = false, bool mono = false, int bits = 24)
    {
        exporter.startRecording (file, trim, mono, bits, 0);
    }

    void feed (int blocks, int channels, int samples = 512)
    {
        // The count of frames fed so far is the position of the block, so consecutive blocks join
        // without a seam: forty blocks of 512 equal one block of 20480 made at 0.
        for (int b = 0; b < blocks; ++b)
            feed_block (make_block (channels, samples, fed));
    }

    void feed_block (const juce::AudioBuffer<float>& in)
    {
        // JUCE leaves the samples of a new buffer unset, hence the clear.
        juce::AudioBuffer<float> out (2, in.getNumSamples());
        out.clear();
        exporter.render (in, out, sources, Matrix44f(), Matrix44f(), 1.0f);
        // Advanced after the render and for refused blocks too, so it counts what was offered, not
        // what was written.
        fed += in.getNumSamples();
    }

    juce::StringArray files_in_folder() const
    {
        juce::StringArray names;
        // Looks in the folder itself and not below it. The sort makes the result independent of
        // the order in which the file system lists its entries.
        for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Starts the running test again in a private user and mount namespace, where `setup` (a
    // shell command; "$0" is the folder) runs first and ORVN_TEST_FOLDER names the folder.
    // False where the machine allows no such namespace.
    bool rerun_in_mount_namespace (const juce::File& folder, const std::string& setup)
    {
        // A trial run of a command that does nothing tells whether namespaces are allowed, so that
        // a missing permission is not taken for a failed test.
        if (run ({"unshare", "-rm", "true"}).first != 0)
            return false;
        folder.createDirectory();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        // The words after the script become its $0, $1 and $2: the folder, this program and the
        // filter that picks the running test. The test starts only if the setup succeeds, and exec
        // hands its exit status straight back.
        const auto inner = run ({"unshare",
                                 "-rm",
                                 "sh",
                                 "-c",
                                 juce::String (setup) + " && ORVN_TEST_FOLDER=\"$0\" exec \"$1\" \"$2\"",
                                 folder.getFullPathName(),
                                 self.getFullPathName(),
                                 "--gtest_filter=" + juce::String (test->test_suite_name()) + "." + test->name()});
        EXPECT_EQ (inner.first, 0) << inner.second;
        // An exit status of 0 is not enough: GoogleTest also returns it when the filter matches
        // nothing or the inner test is skipped.
        EXPECT_NE (inner.second.find ("[  PASSED  ] 1 test"), std::string::npos) << inner.second;
        return true;
    }

    // Handed to each render. A test that looks at the recorded automation puts its own sources
    // here.
    std::vector<Source> sources = make_sources (0);
};

TEST_F (Take_test, a_multichannel_take_holds_exactly_the_written_frames_at_the_chosen_bits_and_rate)
{
    for (const int bits : {16, 24})
    {
        SCOPED_TRACE (bits);
        host.label_inputs ({"A", "B", "C"});
        // The expected signal below is made from frame 0, so the second take has to start there
        // again.
        fed = 0;
        const auto file = temp.folder.getChildFile ("Take" + juce::String (bits) + ".wav");
        start (file, false, false, bits);
        ASSERT_TRUE (exporter.isRecording());
        feed (40, 4); // channel 3 has no source: not recorded
        exporter.stopRecording();
        EXPECT_FALSE (exporter.isRecording());
        EXPECT_EQ (exporter.samplesWritten.load(), 40 * 512);

        auto reader = read_audio (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 3u);
        EXPECT_EQ (reader->bitsPerSample, static_cast<unsigned> (bits));
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->lengthInSamples, exporter.samplesWritten.load());
        juce::AudioBuffer<float> read (3, 40 * 512);
        reader->read (&read, 0, 40 * 512, 0, true, true);
        const auto expected = make_block (3, 40 * 512, 0);
        float worst = 0.0f;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 40 * 512; ++i)
                worst = std::max (worst, std::abs (read.getSample (c, i) - expected.getSample (c, i)));
        // Two steps of the chosen bit depth: 6.1e-5 at 16 bits and 2.4e-7 at 24. The largest
        // difference is collected first, so a bad file gives one failure instead of thousands.
        EXPECT_LT (worst, 2.0f / static_cast<float> (1 << (bits - 1)));

        // sox and ffprobe read the header on their own, so a mistake that JUCE makes in both
        // writing and reading still shows.
        const auto soxi = run ({"soxi", "-V1", file.getFullPathName()});
        EXPECT_EQ (soxi.first, 0);
        EXPECT_NE (soxi.second.find ("Channels       : 3"), std::string::npos) << soxi.second;
        EXPECT_NE (soxi.second.find ("Sample Rate    : 48000"), std::string::npos) << soxi.second;
        EXPECT_NE (soxi.second.find ("Precision      : " + std::to_string (bits) + "-bit"), std::string::npos)
            << soxi.second;
        EXPECT_NE (soxi.second.find ("= 20480 samples"), std::string::npos) << soxi.second;

        const auto probe = run ({"ffprobe",
                                 "-v",
                                 "error",
                                 "-show_entries",
                                 "stream=channels,sample_rate,bits_per_sample",
                                 "-of",
                                 "csv=p=0",
                                 file.getFullPathName()});
        // ffprobe prints the fields in its own order, sample rate first, not in the order they
        // were asked for.
        EXPECT_EQ (probe.second, "48000,3," + std::to_string (bits) + "\n");
    }
    EXPECT_EQ (heard.events, (std::vector<std::string>{"started", "stopped", "started", "stopped"}));
    // The temporary name a take is written under must be gone once the take has ended.
    EXPECT_FALSE (files_in_folder().joinIntoString (" ").contains (".recording"));
}

TEST_F (Take_test, a_take_of_all_256_channels_reads_back_whole)
{
    std::vector<std::string> labels;
    for (int ch = 0; ch < 256; ++ch)
    {
        std::string label = "S";
        label += std::to_string (ch);
        labels.push_back (label);
    }
    host.label_inputs (labels);
    const auto file = temp.folder.getChildFile ("Wide.wav");
    start (file, false, false, 24);
    feed (3, 256);
    exporter.stopRecording();

    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 256u);
    EXPECT_EQ (reader->lengthInSamples, 3 * 512);
    juce::AudioBuffer<float> read (256, 3 * 512);
    reader->read (&read, 0, 3 * 512, 0, true, true);
    const auto expected = make_block (256, 3 * 512, 0);
    // First, last and inner channels, at frames that fall in each of the three blocks: 0 in the
    // first, 700 in the second and 1535 as the last frame of the third.
    for (const int ch : {0, 17, 128, 255})
        for (const int i : {0, 700, 1535})
            EXPECT_NEAR (read.getSample (ch, i), std::clamp (expected.getSample (ch, i), -1.0f, 1.0f), 1e-6f)
                << ch << " " << i; // the louder channels clip
}

TEST_F (Take_test, mono_files_are_numbered_from_01_after_the_base_name_and_end_in_their_label)
{
    std::vector<std::string> labels;
    // The third channel has an empty label. It is recorded all the same, and its name keeps the
    // dash: Mix-03-.wav.
    for (int i = 1; i <= 12; ++i)
        labels.push_back (i == 3 ? "" : "Ch" + std::to_string (i));
    host.label_inputs (labels);
    const auto file = temp.folder.getChildFile ("Mix.wav");
    start (file, false, true);
    feed (10, 12);
    exporter.stopRecording();

    for (int k = 1; k <= 12; ++k)
    {
        // Two digits keep the names in channel order when sorted, with 10 after 09 rather than
        // after 1.
        const auto name = "Mix-" + juce::String (k).paddedLeft ('0', 2) + "-" + juce::String (labels[k - 1]) + ".wav";
        auto reader = read_audio (temp.folder.getChildFile (name));
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->lengthInSamples, 10 * 512);
        juce::AudioBuffer<float> read (1, 512);
        reader->read (&read, 0, 512, 0, true, false);
        // Compares one frame of the k-th channel, so files swapped between channels would be found
        // even when their names and lengths are right.
        EXPECT_NEAR (read.getSample (0, 300), make_block (12, 512, 0).getSample (k - 1, 300), 1e-6f) << name;
    }
    EXPECT_TRUE (temp.folder.getChildFile ("Mix-03-.wav").existsAsFile());
    EXPECT_FALSE (file.exists()) << "no file carries the base name itself";
}

TEST_F (Take_test, labels_from_plug_ins_and_osc_make_legal_file_names_inside_the_folder)
{
    host.label_inputs ({"../x", "a/b", std::string ("\x01z\x7f", 3), ".."});
    // The take goes into a subfolder, so that a label such as ../x that climbed out of it would
    // leave a file in the outer folder, where the last check looks.
    const auto folder = temp.folder.getChildFile ("takes");
    folder.createDirectory();
    start (folder.getChildFile ("T.wav"), false, true);
    feed (2, 4);
    exporter.stopRecording();

    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    names.sort (false);
    // Slashes and control characters become underscores, while dots stay: the label of two dots
    // gives T-04- plus two dots plus .wav. The automation belongs to the whole take and has
    // neither number nor label.
    EXPECT_EQ (names.joinIntoString ("|"), "T-01-.._x.wav|T-02-a_b.wav|T-03-_z_.wav|T-04-...wav|T.ORVNAutomation");
    EXPECT_EQ (files_in_folder().size(), 0) << "nothing lands beside the folder";
}

TEST_F (Take_test, trim_start_writes_from_the_first_sound_on_and_tells_the_listeners_once)
{
    host.label_inputs ({"A", "B"});
    const auto file = temp.folder.getChildFile ("Trim.wav");
    start (file, true);
    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    silent.setSample (1, 7, 1e-9f); // at the threshold, still silence
    feed_block (silent);
    EXPECT_EQ (exporter.samplesWritten.load(), 0);

    auto sound = make_block (2, 512, 0);
    // The sound begins at frame 100, on the second channel alone at a known level, so the take
    // must keep 512 - 100 = 412 frames of this block. The earlier frames of both channels go.
    for (int i = 0; i < 100; ++i)
        sound.setSample (0, i, 0.0f), sound.setSample (1, i, 0.0f);
    sound.setSample (1, 100, 0.25f);
    feed_block (sound);
    feed (3, 2);
    EXPECT_EQ (exporter.samplesWritten.load(), 412 + 3 * 512);
    // The news of the first sound arrives through the message loop, which has to run before the
    // take is stopped.
    ASSERT_TRUE (pump_until ([&] { return heard.has ("sound"); }));
    exporter.stopRecording();

    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 412 + 3 * 512);
    juce::AudioBuffer<float> read (2, 1);
    reader->read (&read, 0, 1, 0, true, true);
    EXPECT_NEAR (read.getSample (1, 0), 0.25f, 1e-6f);
    // A trimmed take announces itself as waiting. Four blocks with sound follow, yet the sound is
    // reported once.
    EXPECT_EQ (heard.events, (std::vector<std::string>{"started waiting", "sound", "stopped"}));
}

TEST_F (Take_test, a_take_that_cannot_start_says_why_and_leaves_no_file)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> labels;
        const char* file;
        int bits;
        juce::String reason;
    };
    // Each row fails at another step of the start: no channels, no format for the extension, a bit
    // depth WAV does not offer (once for a single file and once for mono files), and a format that
    // cannot refresh its header.
    const std::vector<Case> cases{
        {"nothing to record", {}, "None.wav", 24, AudioExporter::nothing_to_export},
        {"unknown extension", {"A"}, "Take.xyz", 24, "No audio format writes files ending in \".xyz\"."},
        {"bit depth the format lacks", {"A"}, "Take.wav", 13, AudioExporter::format_not_suitable},
        {"mono file the format refuses", {"A", "B"}, "Mono.wav", 13, AudioExporter::format_not_suitable},
        {"a format whose header stays as first written",
         {"A"},
         "Take.aiff",
         24,
         "Takes cannot be recorded as AIFF file: its header cannot be kept up to date while recording."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        heard = {};
        host.label_inputs (c.labels);
        // The mono flag comes from the row's name: one that begins with "mono" asks for mono
        // files, so renaming a row can change what it tests.
        start (temp.folder.getChildFile (c.file), false, std::string (c.name).find ("mono") == 0, c.bits);
        EXPECT_FALSE (exporter.isRecording());
        EXPECT_EQ (heard.events, (std::vector<std::string>{"canceled"}));
        EXPECT_EQ (heard.reasons.joinIntoString ("|"), c.reason);
        // Neither a temporary file nor an automation file may remain from a refused start.
        EXPECT_EQ (files_in_folder().size(), 0) << files_in_folder().joinIntoString (" ");
    }
}

TEST_F (Take_test, an_existing_take_stays_until_a_new_one_is_complete)
{
    host.label_inputs ({"A", "B"});
    const auto file = temp.folder.getChildFile ("Take.wav");
    const auto mono = temp.folder.getChildFile ("Take-01-A.wav");
    const juce::String old_bytes = "the take of yesterday";
    // Plain text in place of audio: if a later start opened or cut the file, the comparison would
    // show it at once.
    ASSERT_TRUE (file.replaceWithText (old_bytes));
    ASSERT_TRUE (mono.replaceWithText (old_bytes));

    // Both starts are refused for their 13 bits, the second one with mono files, and must not have
    // touched the old files on the way.
    start (file, false, false, 13);
    start (file, false, true, 13);
    EXPECT_EQ (file.loadFileAsString(), old_bytes);
    EXPECT_EQ (mono.loadFileAsString(), old_bytes);

    start (file);
    feed (5, 2);
    EXPECT_EQ (file.loadFileAsString(), old_bytes) << "replaced only once complete";
    exporter.stopRecording();
    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 5 * 512);
    // A multichannel take replaces the one file it names, not a mono file of an earlier take with
    // the same base name.
    EXPECT_EQ (mono.loadFileAsString(), old_bytes);
    EXPECT_FALSE (Take_writer::temporary_for (file).exists());
}

// The leftovers of takes that did not end (a crash, a power loss) are the user's: a new take of
// the same name is written beside them under the next free name and ends as the take.
TEST_F (Take_test, leftovers_of_unfinished_takes_stay_as_they_were_beside_a_new_take_of_their_name)
{
    host.label_inputs ({"A"});
    const juce::String leftover_bytes = "the take the crash cut";
    for (const bool mono : {false, true})
    {
        const auto file = temp.folder.getChildFile (mono ? "Mono.wav" : "Take.wav");
        // The temporary name derives from the file finally written, which in a mono take carries
        // the number and label.
        const auto target = mono ? temp.folder.getChildFile ("Mono-01-A.wav") : file;
        const auto first = Take_writer::temporary_for (target);
        const auto second = Take_writer::temporary_for (target, 2);
        ASSERT_EQ (second.getFileName(), target.getFileNameWithoutExtension() + " (2).wav.recording");
        // With the first and second names taken, the new take has to move on to the third.
        ASSERT_TRUE (first.replaceWithText (leftover_bytes));
        ASSERT_TRUE (second.replaceWithText (leftover_bytes));

        start (file, false, mono);
        feed (5, 1);
        exporter.stopRecording();
        auto reader = read_audio (target);
        ASSERT_NE (reader, nullptr) << mono;
        EXPECT_EQ (reader->lengthInSamples, 5 * 512);
        EXPECT_EQ (first.loadFileAsString(), leftover_bytes) << mono;
        EXPECT_EQ (second.loadFileAsString(), leftover_bytes) << mono;
        // The third name was used while recording and then became the take, so nothing of it
        // remains.
        EXPECT_FALSE (Take_writer::temporary_for (target, 3).exists()) << mono;
    }
}

TEST_F (Take_test, a_starved_writer_counts_overruns_and_keeps_the_mono_files_aligned)
{
    constexpr int frames = 8192;
    constexpr int channels = 8;
    exporter.prepareToPlay (host.rate, frames);
    host.label_inputs ({"A", "B", "C", "D", "E", "F", "G", "H"});
    // This thread only hands blocks over (made once, unmetered), while the writer converts and
    // writes every sample: the writer falls behind in any build, a sanitizer's included. The
    // first sample of every channel carries the block's number.
    exporter.meteringEnabled = false;
    // Blocks are refused or taken whole, so the number in a block's first frame is enough to tell
    // which ones reached a file.
    auto block = make_block (channels, frames, 0);
    // Adding 1 keeps block 0 apart from silence, and dividing by 8192 makes every marker exact in
    // 24 bits. Block 0 gives 1 / 8192, and the last possible one, 3999, gives 0.488, still below
    // full scale.
    const auto marker = [] (int number) { return static_cast<float> (number + 1) / 8192.0f; };
    start (temp.folder.getChildFile ("Fast.wav"), false, true, 24);
    int number = 0;
    // Feeding goes on for 64 blocks after the first overrun, so that blocks can be taken again
    // behind a gap and the files have something to disagree about.
    int after_first_overrun = 64;
    // The cap of 4000 blocks ends the test on a machine whose writer keeps up; the assertion on
    // the overruns then fails.
    for (; number < 4000 && after_first_overrun > 0; ++number)
    {
        for (int c = 0; c < channels; ++c)
            block.setSample (c, 0, marker (number));
        feed_block (block);
        if (exporter.overruns.load() > 0)
            --after_first_overrun;
    }
    exporter.stopRecording();
    ASSERT_GT (exporter.overruns.load(), 0);
    EXPECT_LT (exporter.samplesWritten.load(), fed);
    // A remainder would mean that a block was written in part.
    ASSERT_EQ (exporter.samplesWritten.load() % frames, 0);

    // Every file holds the same blocks, in order, some missing.
    std::vector<int> first_file_blocks;
    for (int k = 1; k <= channels; ++k)
    {
        const auto name = "Fast-0" + juce::String (k) + "-" + juce::String::charToString ('A' + k - 1) + ".wav";
        auto reader = read_audio (temp.folder.getChildFile (name));
        ASSERT_NE (reader, nullptr) << name;
        EXPECT_EQ (reader->lengthInSamples, exporter.samplesWritten.load()) << name;
        std::vector<int> blocks;
        juce::AudioBuffer<float> first (1, 1);
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += frames)
        {
            reader->read (&first, 0, 1, start, true, false);
            // Undoes the marker: 1 / 8192 times 8192, less 1, is block 0 again.
            blocks.push_back (juce::roundToInt (first.getSample (0, 0) * 8192.0f) - 1);
        }
        if (k == 1)
            first_file_blocks = blocks;
        else
            EXPECT_EQ (blocks, first_file_blocks) << name;
    }
    ASSERT_FALSE (first_file_blocks.empty());
    EXPECT_EQ (first_file_blocks.front(), 0);
    EXPECT_TRUE (std::is_sorted (first_file_blocks.begin(), first_file_blocks.end()));
    // Sorted and without equal neighbours means strictly rising: no block is written twice or out
    // of order.
    EXPECT_EQ (std::adjacent_find (first_file_blocks.begin(), first_file_blocks.end()), first_file_blocks.end());
    EXPECT_LT (static_cast<int> (first_file_blocks.size()), number) << "the refused blocks are missing";
}

// Runs on a 1 MiB tmpfs of a private mount namespace: the test starts itself again in one.
// The disk fills halfway through the fed frames; what reached it is kept under the take's
// names, every file with the same whole frames, beside the take's automation.
TEST_F (Take_test, a_full_disk_cancels_the_take_and_keeps_what_reached_the_disk_with_its_automation)
{
    // The variable is set only in the inner run. Without it the test is the outer run, which makes
    // the small disk, starts itself there and has nothing more to do.
    const char* small_disk = std::getenv ("ORVN_TEST_FOLDER");
    if (small_disk == nullptr)
    {
        const auto disk = temp.folder.getChildFile ("small");
        if (!rerun_in_mount_namespace (disk, "mount -t tmpfs -o size=1m tmpfs \"$0\""))
            GTEST_SKIP() << "no user namespaces here";
        return;
    }

    const juce::File disk (small_disk);
    struct Case
    {
        const char* name;
        bool mono;
        juce::StringArray files;
    };
    for (const auto& c : {Case{"one file", false, {"Take.wav"}},
                          Case{"mono files", true, {"Take-01-A.wav", "Take-02-B.wav", "Take-03-C.wav"}}})
    {
        SCOPED_TRACE (c.name);
        // Both cases share the disk, so it is emptied to give each the same room.
        for (const auto& f : disk.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        heard = {};
        fed = 0;
        host.label_inputs ({"A", "B", "C"});
        sources = make_sources (3);
        const auto file = disk.getChildFile ("Take.wav");
        ASSERT_TRUE (file.replaceWithText ("the take of yesterday"));
        start (file, false, c.mono);
        ASSERT_TRUE (exporter.isRecording());
        // 1.8 MB of 24-bit frames: more than the disk holds, less than the buffer does.
        feed (400, 3);
        ASSERT_TRUE (pump_until ([&] { return heard.has ("canceled"); }));
        EXPECT_EQ (heard.events, (std::vector<std::string>{"started", "stopped", "canceled"}));
        const auto reason = heard.reasons[0];
        EXPECT_TRUE (reason.startsWith ("The recording could not be written: Take")) << reason;
        EXPECT_TRUE (reason.contains (".wav.recording: ")) << reason;
        EXPECT_TRUE (reason.containsIgnoreCase ("space")) << reason;
        EXPECT_TRUE (reason.contains ("What reached the disk is kept: ")) << reason;
        EXPECT_TRUE (reason.contains (c.files.joinIntoString (", ") + ", Take.ORVNAutomation.")) << reason;
        EXPECT_FALSE (reason.contains ("automation could not")) << reason;

        juce::StringArray expected = c.files;
        expected.add ("Take.ORVNAutomation");
        // In the mono case no recorded file is called Take.wav, so the old one has to be there
        // still.
        if (c.mono)
            expected.add ("Take.wav"); // yesterday's, which this take does not replace
        expected.sort (false);
        juce::StringArray names;
        for (const auto& f : disk.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        EXPECT_EQ (names.joinIntoString (" "), expected.joinIntoString (" "));

        // Most of the disk's room holds whole frames of what was fed, in order.
        const juce::int64 room_frames = 1024 * 1024 / 9;
        for (const auto& name : c.files)
        {
            auto reader = read_audio (disk.getChildFile (name));
            ASSERT_NE (reader, nullptr) << name;
            EXPECT_GT (reader->lengthInSamples, room_frames / 2) << name;
            EXPECT_LT (reader->lengthInSamples, room_frames) << name;
            // Nothing but the header and the kept frames.
            const auto header = disk.getChildFile (name).getSize() - reader->numChannels * 3 * reader->lengthInSamples;
            EXPECT_TRUE (header >= 44 && header <= 105) << name << " " << header; // a pad byte after odd data
            const auto last = reader->lengthInSamples - 1;
            juce::AudioBuffer<float> read (static_cast<int> (reader->numChannels), 1);
            reader->read (&read, 0, 1, last, true, true);
            // The last channel of the single file is compared, since a frame cut short would lose
            // that one first.
            const int channel = c.mono ? c.files.indexOf (name) : 2;
            // A single frame made at the position of the last kept one. It matches only if no
            // frame before it was dropped or doubled.
            const auto expected_block = make_block (3, 1, last);
            EXPECT_NEAR (read.getSample (c.mono ? 0 : 2, 0), expected_block.getSample (channel, 0), 1e-5f) << name;
            if (c.mono)
            {
                EXPECT_EQ (reader->lengthInSamples, read_audio (disk.getChildFile (c.files[0]))->lengthInSamples);
            }
            const auto seconds = juce::String (static_cast<double> (reader->lengthInSamples) / host.rate, 2);
            EXPECT_TRUE (reason.contains ("kept: " + seconds + " seconds")) << reason << " " << seconds;
        }
        EXPECT_FALSE (Take_writer::temporary_for (file).exists());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (disk.getChildFile ("Take.ORVNAutomation").loadFileAsData (bytes));
        const auto decoded = zk::decode_automation (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
        ASSERT_TRUE (decoded.automation.has_value()) << decoded.failure;
        // The first recorded frame of the automation holds an entry for each of the three sources.
        EXPECT_EQ (decoded.automation->frames.begin()->second.diffs.begin()->second.size(), 3u);
    }
}

// Runs on a 512 KiB tmpfs of a private mount namespace. The disk fills in a header refresh,
// whose flush says nothing of a write the disk took only in part, or in a write after an odd
// number of bytes, where the writer pads before it rewrites its header: either way the take
// ends there and keeps the whole frames on the disk, its header intact.
TEST_F (Take_test, a_disk_that_fills_in_a_header_refresh_or_after_odd_data_keeps_what_reached_it)
{
    const char* small_disk = std::getenv ("ORVN_TEST_FOLDER");
    if (small_disk == nullptr)
    {
        const auto disk = temp.folder.getChildFile ("small");
        if (!rerun_in_mount_namespace (disk, "mount -t tmpfs -o size=512k tmpfs \"$0\""))
            GTEST_SKIP() << "no user namespaces here";
        return;
    }

    const juce::File disk (small_disk);
    struct Case
    {
        const char* name;
        // One frame is 3 bytes, an odd number, and blocks of 4096 frames add even numbers, so the
        // data stays odd in each later write. Starting with 4096 keeps it even.
        int first_block; // frames
        bool refresh_every_block;
    };
    for (const auto& c : {Case{"in a header refresh", 4096, true}, Case{"in a write after odd data", 1, false}})
    {
        SCOPED_TRACE (c.name);
        for (const auto& f : disk.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        const auto target = disk.getChildFile ("Take.wav");
        juce::WavAudioFormat wav;
        // The writer is used without the exporter and its thread, so the test decides when a write
        // and when a header refresh happens.
        auto opened = Take_writer::open (wav, {target}, 1, 48000.0, 24, 0);
        ASSERT_NE (opened.writer, nullptr) << opened.failure;
        auto& writer = *opened.writer;
        std::int64_t pushed = 0;
        // A block takes 12288 bytes, so the disk is full after about 43 of them. 200 is just a
        // limit for a disk that never fills.
        for (int block = 0; block < 200 && !writer.failed(); ++block)
        {
            const int frames = block == 0 ? c.first_block : 4096;
            const auto data = make_block (1, frames, pushed);
            const float* channel = data.getReadPointer (0);
            // Draining after each push keeps the buffer empty, so a refused push would be an error
            // of its own and not an overrun.
            ASSERT_TRUE (writer.push (&channel, frames));
            pushed += frames;
            writer.drain (frames);
            if (c.refresh_every_block)
                writer.refresh_headers();
        }
        ASSERT_TRUE (writer.failed()) << "the disk never filled";
        // The writer is finished before its written frames are kept, and the cause of the failure
        // must survive until then.
        EXPECT_TRUE (writer.finish().contains ("No space left on device"));
        const auto kept = writer.keep_written();
        // At least half the disk must have been used: 512 KiB at 3 bytes a frame, halved, is 87381
        // frames.
        EXPECT_GT (kept.frames, 512 * 1024 / 3 / 2);
        EXPECT_LT (kept.frames, pushed);
        EXPECT_EQ (kept.files.joinIntoString (" "), target.getFullPathName());
        auto reader = read_audio (target);
        ASSERT_NE (reader, nullptr) << "the header is gone";
        EXPECT_EQ (reader->lengthInSamples, kept.frames);
        juce::AudioBuffer<float> last (1, 1);
        reader->read (&last, 0, 1, reader->lengthInSamples - 1, true, false);
        EXPECT_NEAR (last.getSample (0, 0), make_block (1, 1, kept.frames - 1).getSample (0, 0), 1e-5f);
    }
}

// The take's folder deleted while it records: the take ends at the next header refresh and
// what was written comes back in the folder, made anew.
TEST_F (Take_test, a_folder_removed_while_recording_ends_the_take_and_is_made_again_with_what_was_written)
{
    host.label_inputs ({"A", "B"});
    const auto folder = temp.folder.getChildFile ("Session");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Gone.wav");
    start (file);
    feed (40, 2);
    // Waits until the header and all 40 blocks, at 6 bytes a frame, are on the disk. Removing the
    // folder earlier would leave the kept length to chance.
    ASSERT_TRUE (pump_until ([&] { return Take_writer::temporary_for (file).getSize() >= 44 + 40 * 512 * 6; }));
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (pump_until ([&] { return heard.has ("canceled"); }));
    EXPECT_FALSE (exporter.isRecording()) << "ended without a stop";
    EXPECT_TRUE (heard.reasons[0].startsWith ("The recording could not be written: Gone.wav.recording was removed"))
        << heard.reasons[0];
    // 40 * 512 frames at 48 kHz last 0.427 seconds, shown as 0.43.
    EXPECT_TRUE (heard.reasons[0].contains ("kept: 0.43 seconds, in " + folder.getFullPathName())) << heard.reasons[0];
    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 40 * 512);
    EXPECT_TRUE (take_file_names::automation_file (file).existsAsFile());
}

// The take's folder removed before anything of the take was written, before or after the
// take starts: the message names the folder and says that nothing is kept.
TEST_F (Take_test, a_folder_removed_before_the_first_write_is_named_with_what_was_kept)
{
    struct Case
    {
        const char* what;
        bool started_first;
        const char* starts_with;
    };
    const Case cases[] = {
        {"before the take starts", false, "The folder {FOLDER} is not there (removed or renamed?): "},
        {"after it started", true, "The recording could not be written: "},
    };
    host.label_inputs ({"A", "B"});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        heard.reasons.clear();
        heard.events.clear();
        const auto folder = temp.folder.getChildFile ("Session");
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile ("Gone.wav");
        if (c.started_first)
            start (file);
        ASSERT_TRUE (folder.deleteRecursively());
        if (!c.started_first)
            start (file);
        // With no frames fed, a running take may not have noticed the loss yet, and stopping
        // brings it out. A take that was refused is not recording and is not stopped.
        if (exporter.isRecording())
            exporter.stopRecording();
        ASSERT_TRUE (pump_until ([&] { return heard.has ("canceled"); }));
        const auto reason = heard.reasons[0];
        // The folder's path is known only now, so the row's placeholder is filled in here.
        EXPECT_TRUE (reason.startsWith (juce::String (c.starts_with).replace ("{FOLDER}", folder.getFullPathName())))
            << reason;
        EXPECT_TRUE (reason.contains (folder.getFullPathName())) << reason;
        EXPECT_TRUE (reason.contains ("nothing is kept.")) << reason;
        EXPECT_FALSE (file.exists());
        // Clears whatever the ended take made again, so the next case starts with an empty folder.
        folder.deleteRecursively();
    }
}

// The folder made read-only while the take runs (a read-only mount laid over it, in a private
// mount namespace): the file already open takes every frame, but cannot be renamed; it stays
// whole under its temporary name, and the message says where.
TEST_F (Take_test, a_folder_made_read_only_while_recording_keeps_the_whole_take_under_its_temporary_name)
{
    const char* inside = std::getenv ("ORVN_TEST_FOLDER");
    if (inside == nullptr)
    {
        // The setup does nothing, because the take has to start while the folder can still be
        // written. The read-only mount follows in the middle of the test.
        if (!rerun_in_mount_namespace (temp.folder.getChildFile ("Session"), "true"))
            GTEST_SKIP() << "no user namespaces here";
        return;
    }
    const juce::File folder (inside);
    host.label_inputs ({"A"});
    const auto file = folder.getChildFile ("Locked.wav");
    start (file);
    feed (40, 1);
    // Makes sure the file is open and written, at 3 bytes a frame, before the folder is locked.
    ASSERT_TRUE (pump_until ([&] { return Take_writer::temporary_for (file).getSize() >= 40 * 512 * 3; }));
    // The folder is laid over itself read-only. A file opened before keeps its way through the old
    // mount and can still be written, while new files and renames are refused.
    ASSERT_EQ (run ({"mount", "--bind", "-o", "ro", folder.getFullPathName(), folder.getFullPathName()}).first, 0);
    feed (10, 1);
    exporter.stopRecording();
    ASSERT_TRUE (pump_until ([&] { return heard.has ("canceled"); }));
    const auto recording = Take_writer::temporary_for (file);
    EXPECT_TRUE (heard.reasons[0].startsWith ("The recording could not be written: " + file.getFullPathName() +
                                              ": Read-only file system (the take stays as " +
                                              recording.getFullPathName() + ")"))
        << heard.reasons[0];
    // The automation is a new file, so it fails where the open recording went on.
    EXPECT_TRUE (heard.reasons[0].contains ("The automation could not be written")) << heard.reasons[0];
    // The WAV format is named outright, because the temporary name has no extension that would
    // select it. The format takes over the released stream and also deletes it if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (recording.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // Forty blocks from before the mount and ten from after it.
    EXPECT_EQ (reader->lengthInSamples, 50 * 512);
    EXPECT_FALSE (file.exists());
}

// What a crash leaves: the temporary file, read while the take still runs.
TEST_F (Take_test, while_a_take_runs_its_header_counts_what_was_written_a_few_seconds_ago)
{
    host.label_inputs ({"A", "B"});
    const auto file = temp.folder.getChildFile ("Running.wav");
    start (file);
    feed (40, 2);
    const auto recording = Take_writer::temporary_for (file);
    std::int64_t counted = 0;
    // Each poll opens the file anew, as a program would after a crash. An unreadable header counts
    // as 0 frames, and the wait ends when the header alone reports all 20480.
    ASSERT_TRUE (pump_until (
        [&]
        {
            // By its contents: the name's extension is no audio format's.
            std::unique_ptr<juce::AudioFormatReader> reader (
                juce::WavAudioFormat().createReaderFor (recording.createInputStream().release(), true));
            counted = reader != nullptr ? reader->lengthInSamples : 0;
            return counted == 40 * 512;
        }))
        << counted;
    const auto [status, output] = run ({"soxi", "-s", recording.getFullPathName()});
    EXPECT_EQ (output, "20480\n");
    exporter.stopRecording();
}

TEST_F (Take_test, a_device_restart_cancels_the_take_from_the_message_thread_and_keeps_what_was_recorded)
{
    host.label_inputs ({"A"});
    const auto file = temp.folder.getChildFile ("Restart.wav");
    start (file);
    feed (4, 1);
    // The new rate and block size no longer fit the open file, so the restart ends the take. The
    // blocks fed afterwards must neither reach the file nor upset the exporter.
    exporter.prepareToPlay (44100.0, 256);
    feed (4, 1, 256); // no longer written
    ASSERT_TRUE (pump_until ([&] { return heard.has ("canceled"); }));
    EXPECT_EQ (heard.events, (std::vector<std::string>{"started", "stopped", "canceled"}));
    EXPECT_EQ (heard.reasons.joinIntoString ("|"), AudioExporter::processing_interrupted);
    auto reader = read_audio (file);
    ASSERT_NE (reader, nullptr);
    // Just the four blocks from before the restart.
    EXPECT_EQ (reader->lengthInSamples, 4 * 512);
}

TEST_F (Take_test, the_meter_shows_the_recorded_channels_of_each_record_source)
{
    host.label_inputs ({"Kick", "Snare"});
    host.outputs.set_label (0, "L");
    host.outputs.set_label (1, "R");
    host.outputs.set_label (5, "Sub");
    host.player.set (1); // the player's source carries nothing when the recorder is fed
    // Lists the active channels as number and label, so a gap in the numbering shows as well.
    const auto labels = [&]
    {
        std::vector<std::string> shown;
        for (std::size_t ch = 0; ch < 256; ++ch)
            if (exporter.recordMeter.is_active (ch))
                shown.push_back (std::to_string (ch) + ":" + exporter.recordMeter.labels[ch].data());
        return shown;
    };
    exporter.setRecordFrom (AudioExporter::OBJECT_BASED);
    // Input 1 belongs to the player, so Snare is left out although it has a label.
    EXPECT_EQ (labels(), (std::vector<std::string>{"0:Kick"}));
    exporter.setRecordFrom (AudioExporter::CHANNEL_BASED);
    // Outputs keep their own numbers in the meter: the sixth stays at 5 and does not close up to
    // 2.
    EXPECT_EQ (labels(), (std::vector<std::string>{"0:L", "1:R", "5:Sub"}));
    exporter.setRecordFrom (AudioExporter::BINAURAL);
    EXPECT_EQ (labels(), (std::vector<std::string>{"0:Left", "1:Right"}));
    exporter.setRecordFrom (AudioExporter::AMBISONICS);
    EXPECT_EQ (labels(), (std::vector<std::string>{"0:W", "1:Y", "2:Z", "3:X"}));
    for (std::size_t ch = 0; ch < 4; ++ch)
        EXPECT_EQ (exporter.recordMeter.colours[ch], 0xff00ff00u) << "lime";
}
} // namespace
