/*
 * Drives a Processor_player by hand and checks what it asks of its engine and what it leaves in
 * the device's outputs. Running_device opens a test device and starts the player on it, which is
 * when an engine already set gets prepared; Block then calls the audio callback directly with
 * known input. The counting engine adds 100 c to channel c, so with input c + 0.5 each output
 * tells whether its input arrived, whether it was cleared and whether the engine ran. Engines are
 * declared before the player and the player before the device, so that they are destroyed in the
 * reverse order.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "App/Processor_player.h"
#include "Patchable_device.h"
#include "common/Allocation_counter.h"

namespace
{
// Writes to output c its input c plus 100 c; counts what the player asks of it.
struct Counting_processor : juce::AudioProcessor
{
    int prepares = 0, releases = 0, blocks = 0;
    // Start at -1 because 0 is a real count: the case without inputs must be told apart from an
    // engine that was never prepared.
    int prepared_inputs = -1, prepared_outputs = -1, prepared_block = 0;
    int last_block_channels = 0, last_block_samples = 0;

    const juce::String getName() const override { return "counting"; }
    void prepareToPlay (double, int block) override
    {
        ++prepares;
        // Read from the processor itself, so the player has to set the channel counts before it
        // calls prepareToPlay.
        prepared_inputs = getTotalNumInputChannels();
        prepared_outputs = getTotalNumOutputChannels();
        prepared_block = block;
    }
    void releaseResources() override { ++releases; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++blocks;
        last_block_channels = buffer.getNumChannels();
        last_block_samples = buffer.getNumSamples();
        // Adds to what the buffer already holds, so an output without an input is right only if
        // the player cleared it first. The buffer must have at least as many channels as the
        // engine has outputs.
        for (int c = 0; c < getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.getWritePointer (c)[i] += 100.0f * static_cast<float> (c);
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// A device of `ins` inputs and `outs` outputs, all linked, that starts the player.
struct Running_device
{
    // Takes the player's address, so the player has to outlive the device. With ins of 0 the input
    // mask stays empty.
    Running_device (juce::AudioIODeviceCallback& player, int ins, int outs, int block = 256)
    {
        device.change_format (48000.0, block, ins, outs);
        juce::BigInteger in, out;
        in.setRange (0, ins, true);
        out.setRange (0, outs, true);
        device.open (in, out, 48000.0, block);
        device.start (&player);
    }
    app_test::Patchable_device device{[] {}};
};

// One block as the device hands it over: input c carries c + 0.5; outputs start as -1.
struct Block
{
    Block (int ins, int outs, int samples) : samples (samples)
    {
        for (int c = 0; c < ins; ++c)
            in.emplace_back (static_cast<std::size_t> (samples), static_cast<float> (c) + 0.5f);
        // Neither silence nor the engine gives -1 here, so an output the player failed to write
        // stands out.
        out.assign (static_cast<std::size_t> (outs), std::vector<float> (static_cast<std::size_t> (samples), -1.0f));
        // The pointers lead into this object's own vectors. A copied Block would still point at
        // the samples of the one it came from, so blocks are not to be copied.
        for (auto& channel : in)
            in_pointers.push_back (channel.data());
        for (auto& channel : out)
            out_pointers.push_back (channel.data());
    }
    // Runs on the calling thread and only passes on pointers made earlier, so it adds no
    // allocation of its own to a count. Outputs are not reset between runs.
    void run (juce::AudioIODeviceCallback& callback)
    {
        callback.audioDeviceIOCallbackWithContext (in_pointers.data(),
                                                   static_cast<int> (in_pointers.size()),
                                                   out_pointers.data(),
                                                   static_cast<int> (out_pointers.size()),
                                                   samples,
                                                   {});
    }
    int samples;
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> in_pointers;
    std::vector<float*> out_pointers;
};
} // namespace

// With more channels than an audio buffer lists in place (31), JUCE's own player allocated at
// every block.
TEST (Processor_player, sixty_four_channels_play_in_place_and_the_audio_thread_allocates_nothing)
{
    Counting_processor engine;
    Processor_player player;
    player.setProcessor (&engine);
    Running_device running (player, 64, 64);
    ASSERT_EQ (engine.prepares, 1);
    EXPECT_EQ (engine.prepared_inputs, 64);
    EXPECT_EQ (engine.prepared_outputs, 64);
    EXPECT_EQ (engine.prepared_block, 256);

    // Built before the counted section, as their vectors allocate.
    Block full (64, 64, 256), shorter (64, 64, 100);
    std::size_t allocations = 0;
    std::thread audio (
        [&]
        {
            // Lives only around the callbacks inside the audio thread. The figure is copied out
            // and checked after the join, which keeps the test's own checks out of the count.
            const orvn_test::Allocation_counter counter;
            // Long and short blocks alternate, so a player that reallocates when the size changes
            // is caught too. Four rounds make 8 blocks, the last one of 100 samples.
            for (int i = 0; i < 4; ++i)
            {
                full.run (player);
                shorter.run (player);
            }
            allocations = counter.calls();
        });
    audio.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (engine.blocks, 8);
    EXPECT_EQ (engine.last_block_samples, 100);
    for (const auto* block : {&full, &shorter})
        for (int c : {0, 31, 32, 63})
        {
            // Channel 32 gives 32.5 + 3200 = 3232.5. The value is the same after four runs as
            // after one, because each run has to start from the input again and not from the
            // previous output.
            EXPECT_FLOAT_EQ (block->out[c].front(), static_cast<float> (c) + 0.5f + 100.0f * static_cast<float> (c));
            EXPECT_FLOAT_EQ (block->out[c].back(), block->out[c].front());
        }
}

// The channels the engine is given for a device's: as many as the device's, more inputs than
// outputs included, and outputs the engine has none for stay silent.
TEST (Processor_player, the_engine_takes_the_devices_channel_counts_and_nothing_is_left_unwritten)
{
    struct Case
    {
        int ins, outs;
    };
    // More inputs than outputs, more outputs than inputs, and no inputs at all.
    for (const auto [ins, outs] : {Case{8, 2}, Case{2, 8}, Case{0, 4}})
    {
        SCOPED_TRACE (std::to_string (ins) + " in, " + std::to_string (outs) + " out");
        Counting_processor engine;
        Processor_player player;
        player.setProcessor (&engine);
        Running_device running (player, ins, outs);
        EXPECT_EQ (engine.prepared_inputs, ins);
        EXPECT_EQ (engine.prepared_outputs, outs);
        Block block (ins, outs, 256);
        block.run (player);
        // The engine works in place, so its buffer needs the larger of the two counts: 8 for 8 in
        // and 2 out. With 2 in and 8 out, output 1 becomes 1.5 + 100 = 101.5, while output 5 has
        // no input and becomes 0 + 500.
        EXPECT_EQ (engine.last_block_channels, std::max (ins, outs));
        for (int c = 0; c < outs; ++c)
            EXPECT_FLOAT_EQ (block.out[c][17], (c < ins ? static_cast<float> (c) + 0.5f : 0.0f) + 100.0f * c) << c;
    }
}

// Preparing, swapping and stopping, and the blocks that meet the engine busy.
TEST (Processor_player, an_engine_is_prepared_while_the_device_runs_released_when_it_stops_and_a_busy_one_plays_silence)
{
    Counting_processor first, second;
    Processor_player player;
    Running_device running (player, 4, 4);
    Block block (4, 4, 256);
    block.run (player);
    EXPECT_EQ (block.out[3][0], 0.0f) << "no engine: silence";

    player.setProcessor (&first);
    EXPECT_EQ (first.prepares, 1) << "prepared at once on a running device";
    // A swap on a running device releases the old engine and prepares the new one.
    player.setProcessor (&second);
    EXPECT_EQ (first.releases, 1);
    EXPECT_EQ (second.prepares, 1);
    EXPECT_EQ (player.getCurrentProcessor(), &second);

    // A block that comes while the engine's callback lock is held elsewhere does not wait.
    {
        // The block has to run on another thread: JUCE's lock is re-entrant, so this thread would
        // simply get it again. A player that waited for the lock would never return, and the join
        // below would hang.
        const juce::ScopedLock held (second.getCallbackLock());
        std::thread audio ([&] { block.run (player); });
        audio.join();
    }
    EXPECT_EQ (second.blocks, 0);
    EXPECT_EQ (block.out[3][0], 0.0f);
    block.run (player);
    EXPECT_EQ (second.blocks, 1);
    // Input 3.5 plus 300: the engine plays again as soon as its lock is free.
    EXPECT_FLOAT_EQ (block.out[3][0], 303.5f);

    running.device.stop();
    EXPECT_EQ (second.releases, 1);
    block.out[3][0] = -1.0f;
    // The callback is called directly, so it still reaches the player after the device has
    // stopped.
    block.run (player);
    EXPECT_EQ (block.out[3][0], 0.0f) << "stopped: silence";
    EXPECT_EQ (second.blocks, 1);

    // Started again: prepared again; leaving the player releases it once more.
    running.device.start (&player);
    EXPECT_EQ (second.prepares, 2);
    player.setProcessor (nullptr);
    // One release for the stop and one for the removal, matching the two times it was prepared.
    EXPECT_EQ (second.releases, 2);
}
