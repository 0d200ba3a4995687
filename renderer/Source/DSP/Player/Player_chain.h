#pragma once

#include <memory>
#include <string>

#include <gen-cpp/orvane_types.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/PlaylistItem.h"

// Everything that plays one open file: the reader, its read-ahead on the reading thread,
// the transport that corrects the file's rate to the device's, the speed stage sized to
// the file's channels, the scratch block and the file's automation. Built and destroyed
// off the audio thread, which only pulls from it.
struct Player_chain
{
    // The speed stage's ratio stays within these.
    static constexpr double min_speed = 0.25;
    static constexpr double max_speed = 4.0;
    // Samples, over all channels, the read-ahead holds at most: a wide file at a high rate
    // gets less than its two seconds, and stays within 64 MB.
    static constexpr double max_read_ahead_samples = 16.0 * 1024 * 1024;

    // Null when the file cannot be opened, with the reason in `problem`: also when a stage
    // cannot be allocated. Opens the reader, takes the file's automation (decoded already) and
    // prepares every stage for the device; the read-ahead, of at most `read_ahead_samples`,
    // holds its first quarter second (or half of itself) on return.
    static std::unique_ptr<Player_chain> open (const PlaylistItem& item,
                                               zk::Automation_cache::Shared automation,
                                               juce::TimeSliceThread& reading_thread,
                                               double device_rate,
                                               int block_size,
                                               double read_ahead_samples,
                                               std::string& problem);

    ~Player_chain();

    // Device start: every stage for the new rate and block size; at another rate the file
    // goes on from the same second.
    void prepare (double device_rate, int block_size);

    // The transport has played past the file's last sample.
    bool finished() const noexcept;
    // The transport's read position in device samples, 0 for an empty file.
    juce::int64 position() const noexcept;

    PlaylistItem item;
    // Shared with the cache; never null.
    zk::Automation_cache::Shared automation;
    int numChannels = 0;
    double fileRate = 0.0;
    // The device rate the transport was last set up for.
    double transportRate = 0.0;
    juce::int64 lengthInSamples = 0;
    double lengthInSeconds = 0.0;

    // The transport corrects the file's rate to the device's only where the two differ: at
    // the same rate its resampler would cost as much as the rest of the block for nothing.
    void connect_transport (double device_rate, int pulled);

    // Declared in the order they feed each other; destroyed the other way round.
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::BufferingAudioSource> readAhead;
    juce::AudioTransportSource transportSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    // Whether the speed stage runs: at normal speed it is left out, as it would only cost.
    bool resampling = false;
    juce::AudioBuffer<float> buffer;
};
