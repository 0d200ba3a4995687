// Headers of WAV takes set to the frames on disk, read back by JUCE and sox; takes past 4 GiB as
// sparse files, so that no test writes gigabytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "DSP/Exporter/Wav_take_header.h"
#include "exporter/Exporter_test_support.h"

namespace
{
using namespace exporter_test;

// Each case writes a short real take, stretches the file to the wanted length with a partial frame
// at the end, lets the header functions repair it, and reads the result back.
TEST (Wav_take_header, a_take_cut_to_its_frames_on_disk_reads_as_riff_below_4_gib_and_as_rf64_with_ds64_above)
{
    struct Case
    {
        const char* name;
        int channels;
        std::int64_t frames; // set by the header; the file holds a few more bytes than that
        const char* form;
    };
    constexpr std::int64_t gib = std::int64_t{1} << 30;
    // 5 * gib / 3 mono frames of 3 bytes come to about 5 GiB, and the 64-channel case divides by
    // 64 more for the same size. Both pass the 4 GiB that a 32-bit RIFF size can express.
    const std::vector<Case> cases{
        {"mono, small", 1, 2000, "RIFF"},
        {"64 channels, small", 64, 2000, "RIFF"},
        {"mono past 4 GiB", 1, 5 * gib / 3, "RF64"},
        {"64 channels past 4 GiB", 64, 5 * gib / (64 * 3), "RF64"},
    };
    Temporary_folder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.folder.getChildFile (juce::String (c.channels) + ".wav");
        file.deleteFile();
        {
            // The inner scope destroys the writer, which completes and closes the file before it
            // is opened again by descriptor.
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                new juce::FileOutputStream (file), 48000.0, static_cast<unsigned> (c.channels), 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            const auto block = make_block (c.channels, 1000, 0);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, 1000));
        }
        // 24-bit samples take 3 bytes, so a frame has 3 bytes in mono and 192 with 64 channels.
        const int block_align = c.channels * 3;
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR);
        ASSERT_GE (fd, 0);
        const auto start = wav_take_header::data_start (fd);
        ASSERT_TRUE (start.has_value());
        // The disk took the frames and part of one more.
        ASSERT_EQ (::ftruncate (fd, static_cast<off_t> (*start + c.frames * block_align + block_align / 2 + 1)), 0);
        EXPECT_EQ (wav_take_header::frames_on_disk (fd, *start, block_align), c.frames);
        EXPECT_EQ (wav_take_header::set_frames (fd, c.frames, block_align), "");
        ::close (fd);

        const auto bytes = c.frames * block_align;
        // An odd number of data bytes would need a padding byte, as RIFF chunks are aligned to
        // two. The cases here are even, such as 2000 * 3 = 6000.
        EXPECT_EQ (file.getSize(), *start + bytes + (bytes & 1));
        juce::MemoryBlock head;
        ASSERT_TRUE (file.createInputStream()->readIntoMemoryBlock (head, 64));
        EXPECT_EQ (juce::String (static_cast<const char*> (head.getData()), 4), c.form);
        auto reader = read_audio (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.frames);
        EXPECT_EQ (static_cast<int> (reader->numChannels), c.channels);
        juce::AudioBuffer<float> read (c.channels, 1);
        // Frame 999 is the last one the writer really wrote; beyond it the file holds only the
        // hole.
        reader->read (&read, 0, 1, 999, true, true);
        EXPECT_NEAR (
            read.getSample (c.channels - 1, 0), make_block (c.channels, 1, 999).getSample (c.channels - 1, 0), 1e-5f);
        reader.reset();
        if (std::string (c.form) == "RIFF")
        {
            EXPECT_EQ (run ({"soxi", "-s", file.getFullPathName()}).second, std::to_string (c.frames) + "\n");
        }
        file.deleteFile();
    }
}
} // namespace
