#include <atomic>
#include <thread>

#include "Osc_sources_fixture.h"
#include "common/Allocation_counter.h"

namespace osc_sources_test
{
namespace
{
    model::Source state_of (int channel, const std::string& name, double x)
    {
        model::Source s;
        s.__set_channel (channel);
        s.__set_name (name);
        s.__set_position (at (x, 0.0, 0.5));
        s.__set_gain (0.5);
        s.__set_direct_output_channel (1);
        return s;
    }

    // As the playlist player keeps it: room for every source and its longest name.
    std::vector<model::Source> prepared_states()
    {
        std::vector<model::Source> states (OSC2ORVNProxySourceCollection::max_sources);
        for (auto& s : states)
            s.name.reserve (128);
        return states;
    }

    using Handoff = Osc_sources;
} // namespace

TEST_F (Handoff, two_sources_posted_at_three_make_five_proxies_and_readers_see_them_before_the_pump)
{
    collection->setSourceCount (3);
    const auto kept = desired_states();
    // A name longer than a source holds is cut at a character boundary.
    std::string long_name;
    for (int i = 0; i < 100; ++i)
        long_name += "\xC3\xA9";
    const std::vector<model::Source> given{state_of (3, "Voice", 0.25), state_of (4, long_name, -0.25)};

    collection->post_sources (given, 3);
    std::vector<model::Source> seen;
    collection->copy_sources (seen);
    ASSERT_EQ (seen.size(), 5u);
    EXPECT_EQ (desired_states().size(), 3u) << "applied by the pump only";

    collection->pump();
    const auto states = desired_states();
    ASSERT_EQ (states.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (states[i], kept[i]);
    EXPECT_EQ (states[3], given[0]);
    auto cut = given[1];
    cut.name = long_name.substr (0, 126);
    EXPECT_EQ (states[4], cut);
    EXPECT_EQ (seen, states);

    std::vector<model::Source> after;
    collection->copy_sources (after);
    EXPECT_EQ (after, states);
}

TEST_F (Handoff, the_latest_posting_wins_and_counts_posted_or_set_are_clamped_to_256)
{
    collection->post_sources ({state_of (0, "first", 0.0)}, 0);
    collection->post_source_count (2);
    collection->pump();
    auto states = desired_states();
    ASSERT_EQ (states.size(), 2u);
    EXPECT_EQ (states[0].name, "OSC 1");
    EXPECT_TRUE (logger.handler_lines().empty());

    collection->post_source_count (300);
    collection->pump();
    EXPECT_EQ (desired_states().size(), 256u);
    EXPECT_EQ (logger.handler_lines(), (std::vector<std::string>{"source count clamped to 256"}));

    logger.clear();
    collection->post_sources ({state_of (255, "last", 0.5), state_of (256, "beyond", 0.5)}, 255);
    collection->pump();
    states = desired_states();
    ASSERT_EQ (states.size(), 256u);
    EXPECT_EQ (states[255].name, "last");
    EXPECT_EQ (logger.handler_lines(), (std::vector<std::string>{"source count clamped to 256"}));

    logger.clear();
    collection->setSourceCount (std::size_t (std::numeric_limits<int>::max()));
    EXPECT_EQ (desired_states().size(), 256u);
    EXPECT_EQ (logger.handler_lines(), (std::vector<std::string>{"source count clamped to 256"}));
}

// The playlist player's calls come from the audio thread, once per block of 256 at
// 48 kHz, while OSC arrives and the proxies run on the link.
TEST_F (Handoff, posting_and_reading_at_the_block_rate_never_allocates_while_osc_and_the_pump_run)
{
    collection->setSourceCount (4);
    start_pump();

    std::atomic<bool> stop{false};
    std::atomic<std::size_t> allocations{0};
    std::atomic<int> blocks{0};
    std::vector<model::Source> posted;
    for (int c = 0; c < 4; ++c)
        posted.push_back (state_of (c, "Automation " + std::to_string (c + 1), 0.0));
    auto seen = prepared_states();
    // The reader's vector takes the count's size once, as it does at the first block.
    collection->copy_sources (seen);

    std::thread audio (
        [&]
        {
            const orvn_test::Allocation_counter counter;
            const auto period = std::chrono::microseconds (5333);
            auto next = std::chrono::steady_clock::now();
            while (!stop.load())
            {
                collection->copy_sources (seen);
                const int block = blocks.load();
                for (auto& s : posted)
                    s.position.x = double (block % 100) / 100.0;
                collection->post_sources (posted, 0);
                if (block % 50 == 0)
                    collection->post_source_count (4);
                blocks.fetch_add (1);
                next += period;
                std::this_thread::sleep_until (next);
            }
            allocations = counter.calls();
        });

    // About 1.5 s of blocks; a loaded machine runs them late, so the count ends the run, with
    // a time limit only as a guard.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    int sent = 0;
    while (blocks.load() <= 280 && std::chrono::steady_clock::now() < give_up)
    {
        send (juce::OSCMessage ("/orvn/source/gain", 1 + sent % 4, 0.5f));
        send (juce::OSCMessage ("/orvn/source/position", 1 + sent % 4, 0.5f, 0.25f, 0.125f));
        ++sent;
        run_until ([] { return false; }, 10);
    }
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 200);
    EXPECT_EQ (allocations.load(), 0u);
    // Once pumped, the last posting is what the proxies hold.
    collection->pump();
    const auto states = desired_states();
    ASSERT_EQ (states.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (states[i].name, posted[i].name);
        EXPECT_EQ (states[i].position.x, posted[i].position.x);
    }
}
} // namespace osc_sources_test
