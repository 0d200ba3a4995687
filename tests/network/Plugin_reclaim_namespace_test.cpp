// Runs in a private network namespace (in_private_network.sh) with a far host joined to it
// by a veth pair: the plug-in's host can vanish from the network without the machine's.
#include <chrono>
#include <iostream>
#include <memory>

#include <gtest/gtest.h>

#include "Link_fixture.h"
#include "common/Far_host.h"

namespace networking::testing
{
namespace
{
    namespace model = zk::orvane::model;
    using model::Set_source_channel_result;
    using Clock = std::chrono::steady_clock;

    double seconds_since (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    class Far_plugin_test : public Link_fixture
    {
    protected:
        void SetUp() override
        {
            far = std::make_unique<Far_host>();
            if (!far->failure().empty())
                GTEST_SKIP() << far->failure();
            bind_address = "0.0.0.0";
            start (8);
        }

        // A plug-in on the far host, connected to the renderer's link.
        std::unique_ptr<Plugin_peer> connect_from_far()
        {
            int fd = -1;
            const auto link_port = port();
            far->run ([&] { fd = connect_to (Far_host::near_address, link_port); });
            if (fd < 0)
                return nullptr;
            return std::make_unique<Plugin_peer> (Plugin_peer::Connected{fd});
        }

        // The answer to the peer's latest claim: the result code, or -1 when none came.
        int claim_and_wait (Plugin_peer& peer, int channel)
        {
            const auto before = peer.call_count();
            peer.claim (channel);
            int result = -1;
            pump (
                [&]
                {
                    const auto calls = peer.calls();
                    for (auto i = before; i < calls.size(); ++i)
                        if (calls[i].method == "post_set_source_channel_result")
                            result = calls[i].result;
                    return result != -1;
                });
            return result;
        }

        std::unique_ptr<Far_host> far;
    };
} // namespace

TEST_F (Far_plugin_test, a_plugin_whose_host_vanished_gets_its_channel_back_when_it_returns)
{
    auto first = connect_from_far();
    ASSERT_NE (first, nullptr);
    ASSERT_EQ (claim_and_wait (*first, 2), Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED);

    // Alive on the wire, a quiet plug-in keeps its claim: its kernel answers the probes.
    const auto quiet_from = Clock::now();
    pump ([&] { return seconds_since (quiet_from) > 8.0; });
    ASSERT_EQ (host->session_count(), 1u);

    EXPECT_EQ (host->sources[2].channel, 2);

    // A plug-in on the renderer's own host moves its source all along: its moves go to the
    // far plug-in too, and stay unacknowledged once that one is gone.
    auto& near = connect();
    ASSERT_EQ (claim_and_wait (near, 5), Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED);
    auto last_move = Clock::now();
    int moves = 0;
    const auto move_near = [&]
    {
        if (Clock::now() - last_move < std::chrono::milliseconds (100))
            return;
        last_move = Clock::now();
        model::SourceDiff move;
        move.source_index = 5;
        model::Position position;
        position.x = 0.001 * ++moves;
        move.__set_full_position (position);
        near.renderer().apply_source_diff (move);
    };

    // The far host drops off the network for 15 s, and its plug-in dies meanwhile.
    ASSERT_TRUE (far->remove_address());
    first->abort();
    const auto outage = Clock::now();
    double noticed = -1.0;
    pump (
        [&]
        {
            move_near();
            if (noticed < 0.0 && host->session_count() == 1)
                noticed = seconds_since (outage);
            return seconds_since (outage) > 15.0;
        });
    ASSERT_TRUE (far->restore_address());
    const auto back = Clock::now();

    // The plug-in starts again and claims its channel, again and again until it has it
    // (a refusal would be "already taken").
    auto second = connect_from_far();
    ASSERT_NE (second, nullptr);
    int result = -1;
    pump (
        [&]
        {
            result = claim_and_wait (*second, 2);
            return result == Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED;
        });
    const auto claimed_after = seconds_since (back);
    EXPECT_GT (moves, 100);
    std::cout << "dead plug-in noticed " << noticed << " s into the outage; channel claimed again " << claimed_after
              << " s after the network came back" << std::endl;
    ASSERT_EQ (result, Set_source_channel_result::SUCCESS_CHANNEL_CLAIMED);
    EXPECT_GE (noticed, 0.0) << "the dead plug-in's session outlived the outage";
    EXPECT_EQ (host->sources[2].channel, 2);
}
} // namespace networking::testing
