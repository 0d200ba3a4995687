/*
 * Measures playback of a 64-channel take in two ways: the cost of one processBlock call once the
 * read-ahead is filled, and how many blocks were not ready when taken at a device's pace. Both
 * benchmarks drive a Player over the WAV that take() supplies, with proxies that discard what is
 * published, and prepare, open and play it in that order. The WAV stays in the temporary directory
 * between runs, while its automation is handed to the cache on first use in each run.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "Bench_pass.h"
#include "Core_share.h"
#include "DSP/Player/Player.h"
#include "player/Player_fixture.h"
#include "zk_utils/AudioFormatManager.h"

namespace
{
constexpr int channels = 64;
constexpr double rate = 48000.0;
constexpr int block_size = 256;

// Publishing costs what the real proxies' hand-off costs; here nothing.
class Quiet_proxies : public Player_proxies
{
public:
    void get_sources (std::vector<Source>& out) noexcept override { out.clear(); }
    void set_sources (const std::vector<Source>&, int) noexcept override {}
    void set_source_count (std::size_t) noexcept override {}
};

// A 60 s take of 64 channels at 48 kHz, 24 bits, with one source per channel; made once.
const juce::File& take()
{
    static const juce::File file = []
    {
        // A file already there under this name is used as it is, so after a change to the
        // channels, rate, length or noise it has to be deleted for the change to show.
        const auto f =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvn player bench.wav");
        if (!f.existsAsFile())
        {
            f.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (f);
            juce::WavAudioFormat wav;
            // The writer takes over the stream. Its destruction at the end of this block completes
            // the WAV header, before anything opens the file for reading.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.release(), rate, channels, 24, {}, 0));
            // One second of noise within ±0.1, from a fixed seed so that the samples repeat
            // between runs; the same second is written 60 times.
            juce::AudioBuffer<float> chunk (channels, 48000);
            juce::Random random (3);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < chunk.getNumSamples(); ++i)
                    chunk.setSample (c, i, random.nextFloat() * 0.2f - 0.1f);
            for (int second = 0; second < 60; ++second)
                writer->writeFromAudioSampleBuffer (chunk, 0, chunk.getNumSamples());
        }
        zk::orvane::model::SceneAutomation automation;
        std::vector<zk::orvane::model::Source> sources;
        for (int k = 0; k < channels; ++k)
            sources.push_back (player_test::take_source (k, k / 64.0));
        player_test::add_key_frame (automation, 0.0, sources);
        // Done outside the test above, so it also happens when the WAV was already there.
        zk::Automation_cache::process_wide().store (automation_file_for (f), automation);
        return f;
    }();
    return file;
}

// The audio thread's cost per block while the read-ahead keeps up: the wait for it is not timed.
void streaming (benchmark::State& state)
{
    Quiet_proxies proxies;
    Player player (proxies);
    player.prepareToPlay (block_size, rate);
    player.open (player_test::item_for (take()));
    player.play();
    juce::AudioBuffer<float> inputs (channels, block_size);
    for (auto _ : state)
    {
        state.PauseTiming();
        bool ended = false;
        {
            // The scope ends the lock before the seek and the wait below.
            const Player::Block_lock hold (player);
            ended = player.hasEnded();
        }
        // The take holds 60 * 48000 / 256 = 11250 blocks, so a longer run has to go back to the
        // start.
        if (ended)
            player.setPosition (0.0, false);
        player.waitForReadAhead (1000);
        inputs.clear();
        state.ResumeTiming();
        const Player::Block_lock hold (player);
        player.processBlock (inputs);
    }
    orvn::bench::report_core_share (state, block_size / rate);
    state.counters["blocks_per_file"] = 60.0 * rate / block_size;
}
BENCHMARK (streaming)->Name ("streaming/channels:64")->Unit (benchmark::kMicrosecond);

// 30 s at the pace of a device, the file read from disk: blocks the read-ahead had not filled.
void streaming_realtime (benchmark::State& state)
{
    for (auto _ : state)
    {
        {
            const int fd = ::open (take().getFullPathName().toRawUTF8(), O_RDONLY);
            if (fd >= 0)
            {
                ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close (fd);
            }
        }
        Quiet_proxies proxies;
        Player player (proxies);
        player.prepareToPlay (block_size, rate);
        player.open (player_test::item_for (take()));
        player.play();
        juce::AudioBuffer<float> inputs (channels, block_size);
        // 30 s give 5625 blocks; a single pass of 0.2 s gives 37.
        const int blocks = static_cast<int> ((orvn_bench::one_pass() ? 0.2 : 30.0) * rate / block_size);
        int underruns = 0;
        auto deadline = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration<double> (block_size / rate);
        for (int i = 0; i < blocks; ++i)
        {
            // The deadline advances from the first start and not from the current time, so a late
            // block does not shift the later ones.
            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (deadline);
            // A limit of 0 asks without waiting. A block that was not ready is counted and still
            // processed.
            if (!player.waitForReadAhead (0))
                ++underruns;
            inputs.clear();
            const Player::Block_lock hold (player);
            player.processBlock (inputs);
        }
        state.counters["underruns"] = underruns;
    }
    // Comes after the loop, when the iteration's player is already destroyed.
    qx::dsp::AudioFormatManager::deleteInstance();
}
BENCHMARK (streaming_realtime)->Name ("streaming_realtime/channels:64")->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
