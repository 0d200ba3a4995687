#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

// The files of one take and the buffer that feeds them. The audio thread pushes whole blocks
// into one buffer shared by every file, so a block reaches all of them or none and mono files
// stay aligned; a writer thread moves the buffered frames to disk. The files are written under
// temporary names beside their targets and only a complete take is renamed over them, so an
// existing file stays as it was until the new one is whole.
class Take_writer
{
public:
    static constexpr int buffer_frames = 262144;
    static constexpr int stream_buffer_bytes = 262144;

    struct Opened
    {
        std::unique_ptr<Take_writer> writer;
        // Why nothing was opened (the system's message, or the format's refusal).
        juce::String failure;
    };

    // One file per target, each with channels_per_file channels. On failure whatever was
    // made is removed again and the targets stay untouched.
    static Opened open (juce::AudioFormat& format,
                        const std::vector<juce::File>& targets,
                        int channels_per_file,
                        double sample_rate,
                        int bits_per_sample,
                        int quality_option);

    ~Take_writer();

    // The name a target is written under until the take is complete.
    static juce::File temporary_for (const juce::File& target);

    int num_channels() const noexcept { return buffer.getNumChannels(); }

    // Audio thread: the block (one pointer per channel, null for silence) into every file, or,
    // when the buffer lacks room for all of it, into none. Never allocates or blocks.
    bool push (const float* const* channels, int num_samples) noexcept;

    // Writer thread: moves up to max_frames buffered frames to the files; returns how many.
    int drain (int max_frames);

    // A write to disk failed; nothing more is written. Any thread.
    bool failed() const noexcept { return write_failed.load (std::memory_order_acquire); }

    // Once nothing pushes or drains any more: writes what is left, completes and closes every
    // file and checks that the disk took it all. Empty when it did, else the reason.
    juce::String finish();
    // After a good finish: renames every file over its target. Empty, or the reason.
    juce::String commit();

private:
    struct Output
    {
        juce::File target;
        juce::File temporary;
        juce::FileOutputStream* stream = nullptr; // owned by the writer
        std::unique_ptr<juce::AudioFormatWriter> writer;
    };

    Take_writer (int channels, int channels_per_file);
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
};
