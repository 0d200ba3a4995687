#include <atomic>
#include <thread>

#include "Server_fixture.h"
#include "common/Allocation_counter.h"

namespace osc_server_test
{
using ORVNOSCServer_sources = Server_fixture;

// The player's audio thread hands automation to the proxies and reads them back every
// block, while OSC commands arrive and the scene page's pump runs.
TEST_F (ORVNOSCServer_sources, set_and_get_sources_at_the_block_rate_allocate_nothing_while_osc_and_the_pump_run)
{
    std::vector<zk::orvane::model::Source> given (2);
    for (int i = 0; i < 2; ++i)
    {
        given[static_cast<std::size_t> (i)].channel = 3 + i;
        given[static_cast<std::size_t> (i)].name.assign (128, '\0');
    }
    std::vector<zk::orvane::model::Source> read_back;
    read_back.reserve (OSC2ORVNProxySourceCollection::max_sources);
    // The player sizes its buffer before playback starts, as it would in prepareToPlay:
    // the first read gives the entries their names' room.
    server->setSources (given, 3);
    server->getSources (read_back);

    std::atomic<bool> stop{false};
    std::atomic<std::size_t> allocations{0};
    std::atomic<int> blocks{0};
    std::thread audio (
        [&]
        {
            const orvn_test::Allocation_counter counter;
            while (!stop.load())
            {
                server->setSources (given, 3);
                server->getSources (read_back);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (5333)); // 256 frames at 48 kHz
            }
            allocations = counter.allocations();
        });

    for (int tick = 0; tick < 15; ++tick)
    {
        peer.send (port(), juce::OSCMessage ("/orvn/master/gain", 0.5f));
        server->pump_proxies();
        orvn::testing::pump_for (20);
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_EQ (allocations.load(), 0u);
}
} // namespace osc_server_test
