/*
 * Renders blocks on a thread of their own, without pause, while the test's thread plays the
 * message thread and changes or reads the processor. Both threads share the processor, and atomics
 * carry the progress and the request to stop. The results are judged after join(). No assertion
 * that returns early may stand between starting the thread and joining it, because destroying a
 * std::thread that is still joinable ends the program.
 */
#include <algorithm>
#include <atomic>
#include <thread>

#include "Processor_fixture.h"
#include "orvn_math/Transform.h"

namespace processor_test
{
namespace
{
    using Threads = Processor_fixture;
} // namespace

// The audio thread renders without pause while the message thread reconfigures,
// moves sources and changes the master controls.
TEST_F (Threads, blocks_run_while_the_message_thread_changes_everything)
{
    make();
    start_device (4, 4, 48000.0, 128);
    apply (make_setup ({0, 1}, {2}, {{3, 0.5}}));
    // Sources 0 to 2 have no direct output (-1) and source 3 goes straight to channel 3, so both
    // routes are in use while setups change.
    for (int ch = 0; ch < 4; ++ch)
        make_live (ch,
                   [ch] (model::Source& s)
                   {
                       s.presence_attenuation = 1.0;
                       s.direct_output_channel = ch == 3 ? 3 : -1;
                   });

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> blocks_with_signal{0};
    std::atomic<bool> all_finite{true};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (4, 128);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < 128; ++i)
                        buffer.setSample (c, i, 0.1f * std::sin (0.01f * static_cast<float> (i + c)));
                processor->processBlock (buffer, midi);
                float loudest = 0.0f;
                for (int c = 0; c < 4; ++c)
                {
                    const float magnitude = buffer.getMagnitude (c, 0, 128);
                    if (!std::isfinite (magnitude))
                        all_finite = false;
                    loudest = std::max (loudest, magnitude);
                }
                // Counted before blocks goes up, so once the main thread sees a block as finished,
                // its signal is already in the count.
                if (loudest > 0.0f)
                    ++blocks_with_signal;
                ++blocks;
            }
        });

    // The two setups differ in channel order, number of speakers, direct output and crossover, so
    // every round forces a real change. They are serialised once, outside the loop, to keep the
    // rounds short.
    const auto a = bytes_of (make_setup ({0, 1}, {2}, {{3, 0.5}}));
    const auto b = bytes_of (make_setup ({1, 0, 2}, {3}, {}, 120.0));
    for (int round = 0; round < 200; ++round)
    {
        const auto& bytes = round % 2 == 0 ? a : b;
        processor->setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
        make_live (round % 4,
                   [round] (model::Source& s)
                   {
                       s.position.__set_x (std::sin (round * 0.1));
                       s.position.__set_z (std::cos (round * 0.1));
                   });
        processor->on_drag_begin (processor->get_sources()[1], 0);
        model::Position p;
        p.__set_x (0.1 * round);
        processor->on_drag (processor->get_sources()[1], p, 0);
        processor->on_drag_end (0);
        // The gain runs from 0.0 to 0.9 and every seventh round is muted, so silent blocks are
        // expected in this phase and can't be counted as errors.
        processor->setMasterGain (static_cast<float> (round % 10) / 10.0f);
        processor->setMasterMute (round % 7 == 0);
        Transform t;
        t.rz = static_cast<float> (round);
        processor->set_global_transform (t.toOpenGL());
        processor->set_reference_point (Vec3f (0.0f, static_cast<float> (round % 3), 0.0f));
        if (round % 50 == 0)
            processor->resetMasteringEQ();
        (void)processor->get_speaker_setup (true);
    }
    // Audible and settled: blocks from here on must carry the sources, whatever the
    // rounds above left to chance (a muted round, a swap in progress).
    processor->setMasterGain (1.0f);
    processor->setMasterMute (false);
    // Read after the gain and mute calls, so nearly all of the 20 blocks awaited start with both
    // in force. Asking for just 10 with signal leaves room for a block already under way and for a
    // setup still being swapped.
    const int settled_from = blocks.load();
    while (blocks.load() < settled_from + 20)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    // Silence would pass every check above.
    EXPECT_GE (blocks_with_signal.load(), 10) << "of " << blocks.load() << " blocks";
    EXPECT_TRUE (all_finite.load());
    EXPECT_TRUE (alerts->warnings.empty());
}

// What the setup page and the scene view show of a headphone setup (its virtual speakers)
// is read while blocks run: no block goes silent for it.
TEST_F (Threads, reading_the_shown_layout_never_silences_a_block)
{
    make();
    start_device (1, 2, 48000.0, 128);
    auto headphones = make_setup ({0, 1});
    headphones.render_method = model::Render_method::HRTF;
    apply (headphones);
    make_live (0, [] (model::Source& s) { s.presence_attenuation = 1.0; });

    // 3000 blocks of 128 samples are 8 seconds of sound at 48 kHz, rendered as fast as the thread
    // can.
    constexpr int block_count = 3000;
    std::atomic<bool> done{false};
    // Needs no atomic: the audio thread alone writes it, and the main thread reads it after
    // join().
    int silent = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            for (int b = 0; b < block_count; ++b)
            {
                // processBlock writes its output into the same buffer, so the input has to be set
                // afresh for each block.
                buffer.clear();
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (0, i, 0.5f);
                processor->processBlock (buffer, midi);
                if (buffer.getMagnitude (0, 128) == 0.0f)
                    ++silent;
            }
            done = true;
        });
    std::size_t reads = 0;
    while (!done.load())
        reads += processor->get_speaker_setup (true).groups.at (0).speakers.size() > 0 ? 1 : 0;
    audio.join();
    // Guards the check that follows: with no successful read during the blocks, zero silent ones
    // would prove nothing.
    EXPECT_GT (reads, 0u);
    EXPECT_EQ (silent, 0) << "of " << block_count << " blocks, while the layout was read " << reads << " times";
}
} // namespace processor_test
