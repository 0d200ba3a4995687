/*
 * Drives the binaural renderer host block by block while a worker builds its renderers, and checks
 * what is heard before, during and after each build. Block_runner states the wanted settings, rate
 * and block size, renders noise and returns the output energy; the tests then poll the host's
 * current renderer until the expected one is in place. Gated_builder can hold a build at a known
 * point, which makes "while the build is pending" a certain state instead of a matter of timing.
 * The last test reaches the host through the loudspeaker mixer and compares headphone with
 * loudspeaker output.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>

#include "DSP/HRTF/Binaural_renderer_host.h"
#include "DSP/Renderer/VBAP_mixer.h"
#include "hrtf/Binaural_test_support.h"
#include "hrtf/Hrtf_test_support.h"
#include "orvn_geometry/Speaker_setup_queries.h"

namespace
{
using namespace orvn::test;
using zk::Binaural_renderer_host;
using zk::orvane::model::HRTFSettings;

// Calls with different azimuth counts differ in nothing else, so the tests can tell from
// num_azimuths alone which request a renderer was built for.
HRTFSettings settings_for (const std::string& dataset = "MIT-KEMAR-NRM", int azimuths = 8)
{
    HRTFSettings settings;
    settings.dataset = dataset;
    settings.num_azimuths = azimuths;
    settings.num_elevations = 3;
    settings.use_negative_elevations = false;
    return settings;
}

// A builder that can be held inside a build until the test lets it go.
class Gated_builder
{
public:
    // The returned function keeps a pointer to this gate, so the gate must outlive every build.
    // The tests ensure this by declaring it before the worker and the host, which are then
    // destroyed first.
    Binaural_renderer_host::Builder builder()
    {
        return [this] (const Binaural_renderer_host::Request& request)
        {
            {
                // Counted before the wait, so wait_for_entries returns while the build is still
                // held. This scope releases the mutex before the real build starts, which leaves
                // the other methods usable during it.
                std::unique_lock lock (mutex);
                ++entered;
                changed.notify_all();
                changed.wait (lock, [this] { return open; });
            }
            // Tested after the gate, so a build that is to fail is counted and can be held like
            // any other.
            if (request.settings.dataset == "broken")
                throw std::runtime_error ("the set is broken");
            return Binaural_renderer_host::default_builder() (request);
        };
    }
    // Closing the gate holds builds that reach it afterwards; one that has already passed runs on.
    void set_open (bool value)
    {
        const std::lock_guard lock (mutex);
        open = value;
        changed.notify_all();
    }
    // The count runs from the gate's construction, not from the previous call: after one finished
    // build, the next is awaited with 2. There is no time limit.
    void wait_for_entries (int count)
    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [&] { return entered >= count; });
    }
    bool is_open()
    {
        const std::lock_guard lock (mutex);
        return open;
    }

private:
    // Guards both entered and open, which the building thread and the test thread share.
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = true;
};

// Tests change these members between blocks; the next run passes the new values to the host.
struct Block_runner
{
    Binaural_renderer_host& host;
    std::vector<zk::orvane::model::Source> sources = make_sources (1, -1.0, 0.1, 0.0);
    HRTFSettings settings = settings_for();
    double rate = 48000.0;
    // Advances with each block, so successive blocks carry different noise.
    int seed = 1;

    // One block through the host as a loudspeaker mixer would call it; returns its energy.
    double run (int block_size, int channels = 1)
    {
        const auto in = make_noise (channels, block_size, seed++);
        juce::AudioBuffer<float> out (2, block_size);
        out.clear();
        // The result is ignored: the call is needed because render takes no settings, rate or
        // block size, so this is where the host learns what is wanted. The channel count is not
        // among these arguments and reaches the host through render.
        host.is_built_for (settings, rate, block_size);
        host.render (in, out, sources, Matrix44f(), 1.0f, Matrix44f());
        // Squares are summed in double, so the result is exactly 0.0 only when every sample of
        // both ears is zero; the silence checks rely on that.
        return energy (out.getReadPointer (0), block_size) + energy (out.getReadPointer (1), block_size);
    }

    // Renders until the host renders with a renderer matching `done`, at most ten seconds.
    bool run_until (const std::function<bool (const zk::HRTF_mixer&)>& done, int block_size, int channels = 1)
    {
        for (int i = 0; i < 10000; ++i)
        {
            // The block comes before the check so that changed settings reach the host even if the
            // current renderer already matches.
            run (block_size, channels);
            if (host.current_renderer() != nullptr && done (*host.current_renderer()))
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }
};

TEST (Binaural_renderer_host, renders_silence_until_its_first_renderer_is_built)
{
    Gated_builder gate;
    // Closed before the host exists, so no build can slip through early.
    gate.set_open (false);
    auto worker = std::make_shared<zk::Renderer_build_worker> (std::chrono::milliseconds (1));
    Binaural_renderer_host host (gate.builder(), worker);
    Block_runner runner{host};

    EXPECT_EQ (runner.run (256), 0.0);
    // From here a build is known to be in progress, so the next 20 blocks test silence during the
    // build and not just before it.
    gate.wait_for_entries (1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (runner.run (256), 0.0);
    gate.set_open (true);
    ASSERT_TRUE (runner.run_until ([] (const zk::HRTF_mixer&) { return true; }, 256));
    const auto& built = *host.current_renderer();
    EXPECT_EQ (built.get_settings(), runner.settings);
    EXPECT_EQ (built.get_sample_rate(), 48000.0);
    EXPECT_EQ (built.convolution_block_size(), 256);
    EXPECT_EQ (built.get_input_channels(), 1);
    double sound = 0.0;
    for (int i = 0; i < 20; ++i)
        sound += runner.run (256);
    EXPECT_GT (sound, 0.0);
}

TEST (Binaural_renderer_host, a_rebuild_never_makes_a_block_wait)
{
    Gated_builder gate;
    auto worker = std::make_shared<zk::Renderer_build_worker> (std::chrono::milliseconds (1));
    Binaural_renderer_host host (gate.builder(), worker);
    Block_runner runner{host};
    ASSERT_TRUE (runner.run_until ([] (const zk::HRTF_mixer&) { return true; }, 256));

    // The new settings' build is held inside the builder while blocks keep coming: each of
    // them returns, with the previous renderer's sound, while the build cannot finish.
    gate.set_open (false);
    // One block carries the new settings to the host. The first renderer was entry 1, so entry 2
    // is this rebuild.
    runner.settings = settings_for ("MIT-KEMAR-NRM", 24);
    double sound = 0.0;
    std::chrono::nanoseconds longest{};
    runner.run (256);
    gate.wait_for_entries (2);
    for (int i = 0; i < 200; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        sound += runner.run (256);
        longest = std::max (longest, std::chrono::steady_clock::now() - start);
    }
    // This is the actual proof: only this thread opens the gate, so a block that waited for the
    // build would have hung the loop above. The longest time is reported but has no limit.
    EXPECT_FALSE (gate.is_open());
    EXPECT_EQ (host.current_renderer()->get_settings().num_azimuths, 8);
    EXPECT_GT (sound, 0.0);
    ::testing::Test::RecordProperty (
        "longest_block_during_rebuild_us",
        static_cast<int> (std::chrono::duration_cast<std::chrono::microseconds> (longest).count()));
    std::cout << "longest block while rebuilding: "
              << std::chrono::duration_cast<std::chrono::microseconds> (longest).count() << " us" << std::endl;

    gate.set_open (true);
    EXPECT_TRUE (
        runner.run_until ([] (const zk::HRTF_mixer& mixer) { return mixer.get_settings().num_azimuths == 24; }, 256));
    EXPECT_EQ (host.current_renderer()->virtual_speakers().size(), 61u); // 24 + 24 + 12 + 1
}

TEST (Binaural_renderer_host, follows_rate_block_size_and_channel_changes)
{
    auto worker = std::make_shared<zk::Renderer_build_worker> (std::chrono::milliseconds (1));
    Binaural_renderer_host host (Binaural_renderer_host::default_builder(), worker);
    Block_runner runner{host};
    ASSERT_TRUE (runner.run_until ([] (const zk::HRTF_mixer&) { return true; }, 256));

    runner.rate = 44100.0;
    EXPECT_TRUE (runner.run_until ([] (const zk::HRTF_mixer& m) { return m.get_sample_rate() == 44100.0; }, 256));

    // Longer blocks: a larger renderer; meanwhile the old one renders them in pieces.
    EXPECT_GT (runner.run (1024), 0.0);
    EXPECT_TRUE (runner.run_until ([] (const zk::HRTF_mixer& m) { return m.convolution_block_size() == 1024; }, 1024));

    // A non-power-of-two block keeps the power of two above it.
    EXPECT_TRUE (runner.run_until ([] (const zk::HRTF_mixer& m) { return m.convolution_block_size() == 1024; }, 1000));

    // Shorter blocks shrink the renderer only once they last.
    for (int i = 0; i < Binaural_renderer_host::blocks_before_shrinking - 2; ++i)
        runner.run (240);
    // Time for a wrongly requested smaller renderer to be finished, so that the next block could
    // take it up. That block is short block number blocks_before_shrinking - 1, one too few to
    // shrink; run_until then supplies the rest, and 240 samples lead to a size of 256.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    runner.run (240);
    EXPECT_EQ (host.current_renderer()->convolution_block_size(), 1024);
    EXPECT_TRUE (runner.run_until ([] (const zk::HRTF_mixer& m) { return m.convolution_block_size() == 256; }, 240));

    // The sources use channels 0 to 2, so the input must have three channels as well, hence the
    // last argument below.
    runner.sources = make_sources (3, -1.0, 0.1, 0.0);
    EXPECT_TRUE (runner.run_until ([] (const zk::HRTF_mixer& m) { return m.get_input_channels() == 3; }, 240, 3));
}

TEST (Binaural_renderer_host, builds_and_frees_when_asked_not_when_the_worker_next_looks)
{
    // The worker looks by itself only once an hour: every build below, and the freeing of
    // each retired renderer that the next swap waits for, comes from the host's wake-ups.
    auto worker = std::make_shared<zk::Renderer_build_worker> (std::chrono::hours (1));
    Binaural_renderer_host host (Binaural_renderer_host::default_builder(), worker);
    Block_runner runner{host};
    ASSERT_TRUE (runner.run_until ([] (const zk::HRTF_mixer&) { return true; }, 256));
    // The first renderer has 8 azimuths, so each value differs from the one before and forces a
    // build and a swap.
    for (const int azimuths : {24, 8, 24})
    {
        runner.settings = settings_for ("MIT-KEMAR-NRM", azimuths);
        EXPECT_TRUE (runner.run_until (
            [azimuths] (const zk::HRTF_mixer& m) { return m.get_settings().num_azimuths == azimuths; }, 256));
    }
}

TEST (Binaural_renderer_host, a_failed_build_renders_silence_and_logs_once)
{
    Gated_builder gate;
    auto worker = std::make_shared<zk::Renderer_build_worker> (std::chrono::milliseconds (1));
    Binaural_renderer_host host (gate.builder(), worker);
    Block_runner runner{host};
    // A working renderer comes first, so the later silence is known to replace sound.
    ASSERT_TRUE (runner.run_until ([] (const zk::HRTF_mixer&) { return true; }, 256));

    Stream_capture log;
    runner.settings = settings_for ("broken");
    // Read before the first block with the broken settings, so that the failed build is sure to
    // show as a change in the count.
    const int builds = host.completed_builds();
    for (int i = 0; i < 10000 && host.completed_builds() == builds; ++i)
    {
        runner.run (256);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Not measured: it gives the host one more block in which to drop the previous renderer.
    runner.run (256);
    double sound = 0.0;
    for (int i = 0; i < 100; ++i)
        sound += runner.run (256);
    EXPECT_EQ (sound, 0.0);
    EXPECT_EQ (host.current_renderer(), nullptr);
    const std::string text = log.text();
    EXPECT_THAT (text, testing::HasSubstr ("cannot build for HRIR set 'broken'"));
    // One line in total, although more than a hundred blocks asked for the same failing settings.
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1);

    // Good settings again bring the sound back.
    runner.settings = settings_for();
    EXPECT_TRUE (runner.run_until ([] (const zk::HRTF_mixer&) { return true; }, 256));
}

// A source on the left, through the loudspeaker mixer of the default two-speaker setup.
struct Through_the_mixer
{
    zk::VBAP_mixer mixer{Binaural_renderer_host::prebuilt_factory()};
    zk::orvane::model::Speaker_setup setup = zk::orvane::model::get_default_speaker_setup();
    std::vector<zk::orvane::model::Source> sources = make_sources (1, -1.0, 0.0, 0.0);

    Through_the_mixer()
    {
        mixer.set_speakers (setup.groups[0].speakers, {0, 1}, true);
        mixer.sample_rate = 48000.0f;
    }

    // The noise has the same seed in each call, so headphone and loudspeaker renders of equal
    // length get identical input. The mixer keeps its state between calls.
    juce::AudioBuffer<float> render (int samples, bool binaural)
    {
        const Matrix44f source_to_room = zk::orvane::model::get_source_space_to_room_space_matrix (setup);
        const auto input = make_noise (1, samples);
        return render_in_blocks (
            input,
            256,
            [&] (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
            { mixer.processBlock (in, out, sources, Matrix44f(), source_to_room, Vec3f (0.0f), 1.0f, binaural); });
    }
};

TEST (Binaural_renderer_host, a_source_on_the_left_is_earlier_and_louder_on_output_0_through_the_mixers)
{
    Through_the_mixer path;
    EXPECT_EQ (path.setup.render_method, zk::orvane::model::Render_method::HRTF);

    // Headphones: the first blocks start the build; wait for the renderer, then listen.
    path.render (256, true);
    // Valid only after a binaural block, since the mixer takes its host from the factory then.
    auto* host = dynamic_cast<Binaural_renderer_host*> (path.mixer.hrtf_mixer.get());
    ASSERT_NE (host, nullptr);
    for (int i = 0; i < 10000 && host->current_renderer() == nullptr; ++i)
    {
        path.render (256, true);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_NE (host->current_renderer(), nullptr);
    const auto headphones = path.render (1 << 15, true);
    // Measures samples 8192 to 24575 of 32768, clear of the start and the end.
    const int count = 1 << 14;
    const float* left = headphones.getReadPointer (0, 8192);
    const float* right = headphones.getReadPointer (1, 8192);
    EXPECT_GT (energy (left, count), 2.0 * energy (right, count));
    // A positive lag means the right ear trails the left; 10 samples at 48 kHz are about 0.21 ms.
    EXPECT_GT (lag_of (left, right, count, 64), 10);

    // Loudspeakers: all of it on the left speaker.
    const auto speakers = path.render (1 << 15, false);
    EXPECT_GT (energy (speakers.getReadPointer (0, 8192), count),
               100.0 * energy (speakers.getReadPointer (1, 8192), count));
}
} // namespace
