#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

// The files of one take and the buffer that feeds them. The audio thread pushes whole blocks
// into one buffer shared by every file, so a block reaches all of them or none and mono files
// stay aligned; a writer thread moves the buffered frames to disk. The files are written under
// temporary names beside their targets and only a complete take is renamed over them, so an
// existing file stays as it was until the new one is whole. While the take runs the writer
// thread brings the headers up to date every few seconds, so that a take cut short by a crash
// or a power loss reads up to then; a take the disk stopped keeps what reached it.
class Take_writer
{
public:
    static constexpr int buffer_frames = 262144;
    static constexpr int stream_buffer_bytes = 262144;
    static constexpr int header_refresh_ms = 2000;

    struct Opened
    {
        std::unique_ptr<Take_writer> writer;
        // Why nothing was opened (the system's message, or the format's refusal).
        juce::String failure;
    };

    // One file per target, each with channels_per_file channels, in a format whose header can
    // be brought up to date while it is written. On failure whatever was made is removed
    // again and the targets stay untouched.
    static Opened open (juce::AudioFormat& format,
                        const std::vector<juce::File>& targets,
                        int channels_per_file,
                        double sample_rate,
                        int bits_per_sample,
                        int quality_option);

    ~Take_writer();

    // A name a target is written under until the take is complete: the first, and the
    // numbered ones ("Take (2).wav.recording") taken while an earlier one is still there.
    static juce::File temporary_for (const juce::File& target, int number = 1);

    int num_channels() const noexcept { return buffer.getNumChannels(); }

    // Audio thread: the block (one pointer per channel, null for silence) into every file, or,
    // when the buffer lacks room for all of it, into none. Never allocates or blocks.
    bool push (const float* const* channels, int num_samples) noexcept;

    // Writer thread: moves up to max_frames buffered frames to the files; returns how many.
    int drain (int max_frames);

    // A write to disk failed; nothing more is written. Any thread.
    bool failed() const noexcept { return write_failed.load (std::memory_order_acquire); }

    // Writer thread: every file's header counts the frames written so far, and the disk is
    // asked to keep them. A file removed meanwhile fails the take.
    void refresh_headers();

    // Once nothing pushes or drains any more: writes what is left, completes and closes every
    // file and checks that the disk took it all. Empty when it did, else the reason.
    juce::String finish();
    // After a good finish: renames every file over its target. Empty, or the reason (with
    // where the take stays).
    juce::String commit();

    // After a failed finish: what reached the disk, the same whole frames in every file, under
    // the targets' names (a removed file is written again from what is still open, its folder
    // made anew). With no frame at all nothing is kept and the targets stay as they were.
    struct Kept
    {
        std::int64_t frames = 0;
        juce::StringArray files; // full paths
        juce::String problem;    // why something could not be kept as said
    };
    Kept keep_written();
    // After keep_written: shortens the kept files until `bytes` more are free on their disk
    // (room for what belongs beside them). False when that is not reached.
    bool make_room (std::int64_t bytes);
    std::int64_t frames_kept() const noexcept { return kept_frames; }

private:
    struct Output
    {
        juce::File target;
        juce::File temporary;
        juce::FileOutputStream* stream = nullptr; // owned by the writer
        std::unique_ptr<juce::AudioFormatWriter> writer;
        // The file itself, beside the stream: its header and size once the writer is gone,
        // and its contents when its name was removed.
        int fd = -1;
        // The header as written at the start, up to the first sample: once a write has failed,
        // the stream drops all but the padding of the writer's later headers and zeroes the
        // start of the file, which a kept take puts back.
        juce::MemoryBlock header;
    };

    Take_writer (int channels, int channels_per_file, int block_align);
    static bool removed (const Output& output);
    static bool short_on_disk (const Output& output);
    static void restore_header (const Output& output);
    juce::String write_again (Output& output);
    bool write_frames (Output& output, int first_channel, int start, int size);
    static juce::String why_not_written (const Output& output);
    void fail (const juce::String& reason);
    void discard();

    std::vector<Output> outputs;
    int channels_per_file;
    juce::AbstractFifo fifo{buffer_frames};
    juce::AudioBuffer<float> buffer;
    // Writer thread: one chunk of a file's channels as integers.
    static constexpr int chunk_frames = 4096;
    std::vector<int> ints;
    std::vector<const int*> int_pointers;
    std::vector<const float*> float_pointers;
    std::atomic<bool> write_failed{false};
    juce::String failure_text; // written before write_failed is set
    bool committed = false;
    int block_align; // bytes of one frame in one file
    std::int64_t kept_frames = 0;
};
