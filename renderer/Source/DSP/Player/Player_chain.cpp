/*
 * Builds the stages that play one file, adapts them at a device start and takes them down. Audio
 * is pulled from the end: the speed stage asks the transport, which asks the read-ahead, which
 * asks the reader, through plain pointers, so the stages must outlive whatever pulls from them.
 * Opening and preparing share one connecting step, which records the device rate; a later prepare
 * compares against it to decide whether to reconnect.
 */
#include "Player_chain.h"

#include <algorithm>
#include <new>

#include "DSP/Player/Audio_file_opener.h"
#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Automation_codec.h"
#include "zk_utils/Regular_file.h"

namespace
{
// Seconds of audio the reading thread keeps ahead of the audio thread: a busy disk may
// stall it for this long without a gap in playback.
constexpr double read_ahead_seconds = 2.0;

// The smaller of two seconds and an equal share of the sample budget: with the default budget, 128
// channels at 96000 Hz get 131072 frames instead of 192000.
int read_ahead_frames (double file_rate, int channels, double max_samples)
{
    return static_cast<int> (std::min (file_rate * read_ahead_seconds, max_samples / channels));
}

// The speed stage pulls up to max_speed times a block from the transport: both are
// prepared for that, so a faster speed never grows a buffer on the audio thread.
int pulled_per_block (int block_size)
{
    // A block of 512 gives 512 * 4 + 16 = 2064; a block size of 0 counts as 1.
    return std::max (block_size, 1) * static_cast<int> (Player_chain::max_speed) + 16;
}
} // namespace

std::unique_ptr<Player_chain> Player_chain::open (const PlaylistItem& item,
                                                  zk::Automation_cache::Shared automation,
                                                  juce::TimeSliceThread& reading_thread,
                                                  double device_rate,
                                                  int block_size,
                                                  double read_ahead_samples,
                                                  std::string& problem)
{
    auto opened = open_audio_file (item.audioFile);
    if (opened.reader == nullptr)
    {
        problem = opened.problem;
        return nullptr;
    }
    try
    {
        auto chain = std::make_unique<Player_chain>();
        chain->item = item;
        chain->automation = std::move (automation);
        auto& reader = *opened.reader;
        chain->numChannels = static_cast<int> (reader.numChannels);
        chain->lengthInSamples = reader.lengthInSamples;
        const double file_rate = reader.sampleRate;
        chain->lengthInSeconds = static_cast<double> (reader.lengthInSamples) / file_rate;
        // The reader source owns the reader from here on.
        chain->readerSource = std::make_unique<juce::AudioFormatReaderSource> (opened.reader.release(), true);
        chain->readAhead = std::make_unique<juce::BufferingAudioSource> (
            chain->readerSource.get(),
            reading_thread,
            false,
            read_ahead_frames (file_rate, chain->numChannels, read_ahead_samples),
            chain->numChannels);
        chain->fileRate = file_rate;
        chain->connect_transport (device_rate, pulled_per_block (block_size));
        chain->resampler =
            std::make_unique<juce::ResamplingAudioSource> (&chain->transportSource, false, chain->numChannels);
        // The rate was recorded by the connection above, so this skips the reconnect and sets up
        // the speed stage and the buffer.
        chain->prepare (device_rate, block_size);
        // It keeps running; the player's own play flag decides whether audio is pulled.
        chain->transportSource.start();
        return chain;
    }
    catch (const std::bad_alloc&)
    {
        problem = "not enough memory to play it";
        return nullptr;
    }
}

Player_chain::~Player_chain()
{
    // The speed stage goes before the transport it points to, and the transport lets go of the
    // read-ahead while that still exists.
    resampler.reset();
    transportSource.setSource (nullptr);
}

void Player_chain::prepare (double device_rate, int block_size)
{
    const int pulled = pulled_per_block (block_size);
    if (device_rate != transportRate)
    {
        // Taken before reconnecting, since the position counts samples at the old rate: 96000 at
        // 48000 Hz is second 2, which becomes 88200 at 44100 Hz.
        const double seconds =
            transportRate > 0.0 ? static_cast<double> (transportSource.getNextReadPosition()) / transportRate : 0.0;
        // Setting a source leaves the transport stopped, so its state is kept and restored.
        const bool running = transportSource.isPlaying();
        connect_transport (device_rate, pulled);
        transportSource.setPosition (seconds);
        if (running)
            transportSource.start();
    }
    // Must precede the prepare call, which scales the block size and rate it hands the transport
    // by this ratio.
    resampler->setResamplingRatio (1.0);
    resampler->prepareToPlay (pulled, device_rate);
    resampling = false;
    buffer.setSize (numChannels, std::max (block_size, 1));
}

void Player_chain::connect_transport (double device_rate, int pulled)
{
    transportSource.prepareToPlay (pulled, device_rate);
    // No read-ahead is asked of the transport, as its source already buffers; a rate of 0 turns
    // its correction off.
    transportSource.setSource (readAhead.get(), 0, nullptr, fileRate != device_rate ? fileRate : 0.0, numChannels);
    transportRate = device_rate;
}

bool Player_chain::finished() const noexcept
{
    // An empty file counts as finished before anything is pulled.
    return lengthInSamples <= 0 || transportSource.hasStreamFinished();
}

juce::int64 Player_chain::position() const noexcept
{
    return lengthInSamples > 0 ? transportSource.getNextReadPosition() : 0;
}
