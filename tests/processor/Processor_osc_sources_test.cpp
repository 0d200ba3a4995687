#include <atomic>
#include <chrono>
#include <thread>

#include "Processor_fixture.h"
#include "common/Loopback_socket.h"
#include "player/Player_fixture.h"

namespace processor_test
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // The proxies that are the user's: the first ones, named by their default or by the peer.
    std::size_t proxy_count (OrvaneAudioProcessor& processor)
    {
        const juce::ScopedLock guard (processor.osc_server.proxySources.lock);
        return processor.osc_server.proxySources.sources.size();
    }
} // namespace

// A peer moves 64 OSC sources while the player goes from item to item by itself every few
// hundred milliseconds, publishing each file's two sources as proxies of its own. The
// peer's count came after the first item had begun: every switch keeps the peer's 64.
TEST_F (Processor_fixture, osc_sources_keep_their_count_while_the_player_moves_from_item_to_item)
{
    auto& processor = make();
    start_device (128, 2);
    apply (make_setup ({0, 1}));

    juce::TemporaryFile folder_holder;
    const auto folder = folder_holder.getFile();
    folder.createDirectory();
    Playlist playlist;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = folder.getChildFile ("item " + juce::String (i) + ".wav");
        player_test::write_levels_wav (file, 2, 48000.0, 0.25);
        model::SceneAutomation automation;
        player_test::add_key_frame (
            automation,
            0.0,
            {player_test::take_source (0, 0.1, "file a"), player_test::take_source (1, -0.1, "file b")});
        player_test::store_automation (file, automation);
        playlist.add (player_test::item_for (file, {0, 0, 0, static_cast<std::uint8_t> (i)}));
    }
    processor.player.setPlaylist (playlist);
    processor.player.set_repeat (true);
    processor.player.setCurrentItem (0);
    processor.player.play();

    std::atomic<bool> running{true};
    std::thread audio;
    // The audio thread ends with the case, also when an assertion ends it early.
    const std::unique_ptr<void, std::function<void (void*)>> join_audio (&running,
                                                                         [&] (void*)
                                                                         {
                                                                             running = false;
                                                                             if (audio.joinable())
                                                                                 audio.join();
                                                                         });
    audio = std::thread (
        [&]
        {
            juce::AudioBuffer<float> buffer (128, 256);
            juce::MidiBuffer midi;
            while (running.load())
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (5300));
            }
        });

    juce::DatagramSocket peer;
    ASSERT_TRUE (orvn_test::bind_loopback (peer));
    const int port = processor.osc_server.listening_port();
    const auto send = [&] (const juce::OSCMessage& message)
    {
        std::vector<char> bytes;
        ASSERT_TRUE (orvn::encodeOSCMessage (message, bytes));
        peer.write ("127.0.0.1", port, bytes.data(), static_cast<int> (bytes.size()));
    };
    auto last_pump = Clock::now();
    const auto step = [&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        if (Clock::now() - last_pump >= std::chrono::milliseconds (20))
        {
            processor.osc_server.pump_proxies();
            if (processor.server != nullptr)
                processor.server->poll();
            last_pump = Clock::now();
        }
    };
    const auto wait_for = [&] (const std::function<bool()>& done)
    {
        const auto give_up = Clock::now() + std::chrono::seconds (30);
        while (Clock::now() < give_up)
        {
            step();
            if (done())
                return true;
        }
        return false;
    };

    // The first item plays and its sources are proxies; then the peer asks for its 64.
    ASSERT_TRUE (wait_for ([&] { return proxy_count (processor) == 2; }));
    send (juce::OSCMessage ("/orvn/source/count", (juce::int32)64));
    EXPECT_TRUE (wait_for ([&] { return proxy_count (processor) == 66; })) << proxy_count (processor);

    // Checked at every pass of the message loop, and at every switch: never fewer than 64.
    int switches = 0;
    int index = processor.player.currentIndex.load();
    auto last_move = Clock::now();
    int frame = 0;
    std::size_t fewest = proxy_count (processor);
    std::vector<std::size_t> seen_at_switches;
    wait_for (
        [&]
        {
            if (Clock::now() - last_move >= std::chrono::milliseconds (40))
            {
                juce::OSCMessage move ("/orvn/source/position");
                for (int id = 1; id <= 64; ++id)
                {
                    move.addInt32 (id);
                    move.addFloat32 (0.01f * float ((frame + id) % 100));
                    move.addFloat32 (0.5f);
                    move.addFloat32 (0.0f);
                }
                send (move);
                ++frame;
                last_move = Clock::now();
            }
            fewest = std::min (fewest, proxy_count (processor));
            if (const int now = processor.player.currentIndex.load(); now != index)
            {
                index = now;
                ++switches;
                std::vector<model::Source> seen;
                processor.osc_server.getSources (seen);
                seen_at_switches.push_back (seen.size());
            }
            return switches >= 12;
        });
    running = false;
    audio.join();

    EXPECT_GE (switches, 12);
    EXPECT_GE (fewest, 64u);
    for (std::size_t k = 0; k < seen_at_switches.size(); ++k)
        EXPECT_GE (seen_at_switches[k], 64u) << "switch " << k + 1;
    // Without the player the peer's sources are all there are.
    processor.player.stop();
    EXPECT_TRUE (wait_for ([&] { return proxy_count (processor) == 64; })) << proxy_count (processor);
    folder.deleteRecursively();
}
} // namespace processor_test
