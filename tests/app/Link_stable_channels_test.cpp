/*
 * Passes audio blocks from a fake device through Link_stable_channels to a recording engine,
 * checking that links made and broken on the device neither restart that engine nor renumber its
 * channels. The fixture opens and starts the device, so a test begins with one start already
 * counted. A test then changes links or format on the device, runs the message loop where the
 * effect is deferred, and sends a block. The outputs that block returns and the inputs the engine
 * recorded show where each channel went.
 */
#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "App/Link_stable_channels.h"
#include "Patchable_device.h"

namespace
{
// Records what the device hands the engine: its starts and stops, and the first sample
// of each input; writes 1, 2, 3 ... to its outputs.
struct Recording_engine : juce::AudioIODeviceCallback
{
    int starts = 0, stops = 0;
    std::vector<float> inputs_seen;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }
    void audioDeviceIOCallbackWithContext (const float* const* inputs,
                                           int num_inputs,
                                           float* const* outputs,
                                           int num_outputs,
                                           int num_samples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // Cleared per block, so the list describes the last block the engine was given.
        inputs_seen.clear();
        for (int i = 0; i < num_inputs; ++i)
            inputs_seen.push_back (inputs[i][0]);
        // The value names the engine's output: a 3 found on a device channel came from index 2.
        for (int k = 0; k < num_outputs; ++k)
            juce::FloatVectorOperations::fill (outputs[k], static_cast<float> (k + 1), num_samples);
    }
};

class Link_stable_channels_test : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::BigInteger inputs, outputs;
        inputs.setRange (0, 4, true);
        outputs.setRange (0, 4, true);
        device.open (inputs, outputs, 48000.0, 256);
        device.start (&channels);
    }

    // One block as the device hands it over: only its linked channels, packed; input
    // channel c carries the value c.
    std::vector<float> run_block()
    {
        std::vector<std::vector<float>> in, out;
        const auto active_in = device.getActiveInputChannels();
        const auto active_out = device.getActiveOutputChannels();
        // The value is the device's channel number, not the packed position: with input 1 unlinked
        // the buffers carry 0, 2, 3. findNextSetBit returns -1 after the last set bit, which ends
        // the loop.
        for (int c = active_in.findNextSetBit (0); c >= 0; c = active_in.findNextSetBit (c + 1))
            in.emplace_back (256, static_cast<float> (c));
        // -1 is neither silence nor an engine value, so an output nobody wrote to shows in the
        // result.
        for (int c = active_out.findNextSetBit (0); c >= 0; c = active_out.findNextSetBit (c + 1))
            out.emplace_back (256, -1.0f);
        std::vector<const float*> in_pointers;
        std::vector<float*> out_pointers;
        for (auto& channel : in)
            in_pointers.push_back (channel.data());
        for (auto& channel : out)
            out_pointers.push_back (channel.data());
        channels.audioDeviceIOCallbackWithContext (in_pointers.data(),
                                                   static_cast<int> (in_pointers.size()),
                                                   out_pointers.data(),
                                                   static_cast<int> (out_pointers.size()),
                                                   256,
                                                   {});
        std::vector<float> played;
        for (auto& channel : out)
            played.push_back (channel[0]);
        return played;
    }

    static void deliver() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    Recording_engine engine;
    // Read through the lambda below at the time of asking, so a test can flip it around a single
    // call.
    bool opening = false;
    Link_stable_channels channels{engine, [this] { return opening; }};
    // Declared last and so destroyed first, before the callback it was started with.
    app_test::Patchable_device device{[] {}};
};
} // namespace

TEST_F (Link_stable_channels_test, a_change_of_links_neither_restarts_the_engine_nor_moves_a_channel)
{
    EXPECT_EQ (run_block(), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ (engine.inputs_seen, (std::vector<float>{0, 1, 2, 3}));

    // The first argument is true for an input and false for an output. Outputs 0, 1, 3 and 6 are
    // then linked, so the block returns four values.
    device.set_link (true, 1, false);
    device.set_link (false, 2, false);
    device.set_link (false, 6, true);
    deliver();
    EXPECT_EQ (engine.starts, 1);
    EXPECT_EQ (engine.stops, 0);
    // Input 1 reads silence and the others keep their numbers; output 2 plays nowhere, and
    // output 6, linked by the user but not opened, stays silent.
    EXPECT_EQ (run_block(), (std::vector<float>{1, 2, 4, 0}));
    // The first 0 is channel 0's own value; the second is the silence in place of input 1.
    EXPECT_EQ (engine.inputs_seen, (std::vector<float>{0, 0, 2, 3}));

    device.set_link (true, 1, true);
    device.set_link (false, 2, true);
    deliver();
    // Output 6 is still linked, hence a fifth value, silent.
    EXPECT_EQ (run_block(), (std::vector<float>{1, 2, 3, 4, 0}));
    EXPECT_EQ (engine.inputs_seen, (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ (engine.starts, 1);
}

TEST_F (Link_stable_channels_test,
        another_format_or_an_opening_by_the_program_starts_the_engine_with_the_channels_of_then)
{
    device.change_format (44100.0, 256, 4, 8);
    EXPECT_EQ (engine.starts, 2);

    device.set_link (false, 3, false);
    EXPECT_EQ (engine.starts, 2);
    opening = true;
    // The same call as before, now while the program is opening: the engine is started before the
    // call returns, with no message loop run.
    device.set_link (false, 3, false);
    opening = false;
    EXPECT_EQ (engine.starts, 3);
    EXPECT_EQ (run_block(), (std::vector<float>{1, 2, 3}));
}

TEST_F (Link_stable_channels_test, a_stop_with_no_start_after_it_reaches_the_engine)
{
    device.stop();
    EXPECT_EQ (engine.stops, 0) << "a restart may follow at once";
    deliver();
    EXPECT_EQ (engine.stops, 1);
    // Zeros rather than -1 or 1 to 4: the outputs are cleared and the stopped engine adds nothing.
    EXPECT_EQ (run_block(), (std::vector<float>{0, 0, 0, 0}));
}
