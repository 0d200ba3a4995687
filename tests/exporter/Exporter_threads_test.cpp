// The audio thread against starts, stops, cancellations and device starts from other threads,
// and what render costs in memory calls.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/Allocation_counter.h"
#include "exporter/Exporter_test_support.h"

namespace
{
using namespace exporter_test;

// Automation, limiter flag and 24-bit take aside, the rule under test is that render makes no
// memory calls at all while a take runs, even when a source has moved since the last block.
TEST (AudioExporter, render_allocates_nothing_over_a_take_with_automation_steps)
{
    Temporary_folder temp;
    Fake_host host;
    AudioExporter exporter (host);
    exporter.prepareToPlay (host.rate, 512);
    host.label_inputs ({"a", "b", "c", "d"});
    auto sources = make_sources (4);
    for (auto& s : sources)
        s.name.resize (128, '\0'); // the processor's names fill their room
    const auto in = make_block (4, 512, 0);
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    exporter.startRecording (temp.folder.getChildFile ("Take.wav"), false, true, 24, 0);
    ASSERT_TRUE (exporter.isRecording());

    // Created only after prepareToPlay and startRecording, so that what they allocate stays out of
    // the count.
    orvn_test::Allocation_counter counter;
    for (int b = 0; b < 200; ++b)
    {
        // The source creeps from x = 0 to 0.199, so each automation step finds a change to store.
        sources[1].position.x = 0.001 * b;
        exporter.render (in, out, sources, Matrix44f(), Matrix44f(), 1.0f);
    }
    // Read before stopRecording, whose own allocations are not under test.
    EXPECT_EQ (counter.calls(), 0u);
    exporter.stopRecording();
    EXPECT_EQ (exporter.samplesWritten.load(), 200 * 512);
}

TEST (AudioExporter, the_audio_thread_never_waits_for_starts_stops_cancellations_or_device_starts)
{
    Temporary_folder temp;
    Fake_host host;
    AudioExporter exporter (host);
    Heard heard;
    exporter.addListener (&heard);
    exporter.prepareToPlay (host.rate, 256);
    host.label_inputs ({"a", "b"});

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            auto sources = make_sources (2);
            const auto in = make_block (2, 256, 0);
            juce::AudioBuffer<float> out (2, 256);
            out.clear();
            while (!done.load())
            {
                // The sources and buffers belong to this thread alone; the exporter is the only
                // object the threads contend for, apart from the two atomics.
                exporter.render (in, out, sources, Matrix44f(), Matrix44f(), 1.0f);
                blocks.fetch_add (1);
                std::this_thread::yield();
            }
        });
    std::thread device (
        [&]
        {
            // Even rounds start the device at 48000 Hz and odd ones at 44100 Hz, so the rate can
            // change in the middle of a take.
            for (int i = 0; i < 20 && !done.load(); ++i)
            {
                exporter.prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 256);
                std::this_thread::yield();
            }
        });
    std::thread control (
        [&]
        {
            // Twenty takes share the names T0 to T2, so later takes meet files that earlier ones
            // left.
            for (int i = 0; i < 20; ++i)
            {
                exporter.startRecording (
                    temp.folder.getChildFile ("T" + juce::String (i % 3) + ".wav"), i % 2 == 0, i % 3 == 0, 16, 0);
                const int seen = blocks.load();
                // Each take lasts until five more blocks have been rendered. The audio thread must
                // therefore outlive this one, which is why done is set only after control has
                // joined.
                while (blocks.load() < seen + 5)
                    std::this_thread::yield();
                exporter.stopRecording();
            }
        });
    control.join();
    device.join();
    // The message thread delivers what the other threads caused, cancellations included.
    pump_until ([&] { return !exporter.isRecording(); });
    done = true;
    audio.join();
    exporter.removeListener (&heard);
    EXPECT_FALSE (exporter.isRecording());
    EXPECT_GT (blocks.load(), 100);
    for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (f.getFileName().endsWith (".recording")) << f.getFileName();
}
} // namespace
