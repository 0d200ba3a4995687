#include <gtest/gtest.h>

#include "Network/OSC/Server/Reply_budget.h"

namespace
{
// Replies granted to one sender asking `count` times, evenly spread over `seconds`.
int granted (Reply_budget& budget, const std::string& ip, int count, double start, double seconds, int port = 9000)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += budget.take_reply (ip, port, start + seconds * i / count) ? 1 : 0;
    return n;
}
} // namespace

TEST (Reply_budget, each_sender_gets_two_hundred_replies_a_second_with_a_burst_of_one_second)
{
    Reply_budget budget;
    EXPECT_EQ (granted (budget, "10.0.0.1", 1000, 0.0, 0.0), 200);      // a burst
    EXPECT_EQ (granted (budget, "10.0.0.2", 1000, 0.0, 0.0), 200);      // another address has its own
    EXPECT_NEAR (granted (budget, "10.0.0.1", 1000, 0.0, 1.0), 200, 1); // then the rate
    EXPECT_FALSE (budget.take_reply ("10.0.0.1", 9000, 0.999));
    // A quiet second refills a whole burst, and no more.
    EXPECT_EQ (granted (budget, "10.0.0.1", 1000, 10.0, 0.0), 200);
    // A remote that polls about 85 times a second is never refused.
    EXPECT_EQ (granted (budget, "10.0.0.3", 850, 20.0, 10.0), 850);
}

TEST (Reply_budget, each_address_gets_four_mebibytes_a_second_whatever_its_ports)
{
    Reply_budget budget;
    constexpr std::size_t reply = 64 * 1024;
    int sent = 0;
    for (int i = 0; i < 200; ++i)
        sent += budget.take_bytes ("10.0.0.1", 9000 + i % 3, reply, 0.0) ? 1 : 0;
    EXPECT_EQ (sent, 64);
    EXPECT_FALSE (budget.take_bytes ("10.0.0.1", 9100, reply, 0.001));
    EXPECT_TRUE (budget.take_bytes ("10.0.0.1", 9000, reply, 0.02));
    EXPECT_TRUE (budget.take_bytes ("10.0.0.2", 9000, reply, 0.02));
}

TEST (Reply_budget, the_sender_table_stays_bounded_and_forgets_the_longest_quiet_first)
{
    Reply_budget budget ({200.0, 1024.0 * 1024.0, 4});
    for (int i = 0; i < 100; ++i)
        budget.take_reply ("10.0.1." + std::to_string (i), 9000, i * 0.001);
    EXPECT_EQ (budget.sender_count(), 4u);

    // A spent address stays spent while it is among the latest heard from.
    Reply_budget kept ({200.0, 1024.0 * 1024.0, 4});
    EXPECT_EQ (granted (kept, "10.0.0.1", 300, 0.0, 0.0), 200);
    for (int i = 0; i < 3; ++i)
        kept.take_reply ("10.0.2." + std::to_string (i), 9000, 0.001);
    EXPECT_FALSE (kept.take_reply ("10.0.0.1", 9000, 0.001));
    for (int i = 0; i < 4; ++i)
        kept.take_reply ("10.0.3." + std::to_string (i), 9000, 0.002);
    EXPECT_EQ (kept.sender_count(), 4u);
}

TEST (Reply_budget, a_loopback_sender_is_budgeted_per_port_any_other_per_address)
{
    struct Case
    {
        const char* ip;
        int port;
        const char* key;
    };
    const Case cases[] = {
        {"127.0.0.1", 5000, "127.0.0.1:5000"},
        {"127.0.0.1", 5001, "127.0.0.1:5001"},
        {"127.3.2.1", 7, "127.3.2.1:7"},
        {"10.0.0.1", 5000, "10.0.0.1"},
        {"10.0.0.1", 5001, "10.0.0.1"},
        {"192.168.127.1", 5000, "192.168.127.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (Reply_budget::sender_key (c.ip, c.port), c.key) << c.ip << ":" << c.port;

    Reply_budget budget;
    int flood = 0, grid = 0;
    for (int i = 0; i < 1000; ++i)
        flood += budget.take_reply ("127.0.0.1", 40000, i * 0.001) ? 1 : 0;
    for (int i = 0; i < 10; ++i)
        grid += budget.take_reply ("127.0.0.1", 40001, i * 0.1) ? 1 : 0;
    EXPECT_LT (flood, 1000);
    EXPECT_EQ (grid, 10);
}

// Remotes on one host, or behind one NAT, share an address but not a budget: each asks
// about 85 times a second. The address as a whole still has a ceiling.
TEST (Reply_budget, senders_on_one_address_each_have_their_own_reply_budget_under_the_address_ceiling)
{
    Reply_budget budget;
    int answered[3] = {};
    for (int i = 0; i < 850; ++i)
        for (int remote = 0; remote < 3; ++remote)
            answered[remote] += budget.take_reply ("10.0.0.1", 50000 + remote, i / 85.0) ? 1 : 0;
    for (int remote = 0; remote < 3; ++remote)
        EXPECT_EQ (answered[remote], 850) << "remote " << remote;

    // One sender still gets its 200 a second, and many senders of one address together
    // no more than the address's ceiling.
    EXPECT_EQ (granted (budget, "10.0.0.2", 1000, 0.0, 0.0, 9000), 200);
    int together = 0;
    for (int port = 1; port <= 20; ++port)
        together += granted (budget, "10.0.0.3", 200, 0.0, 0.0, port);
    EXPECT_EQ (together, 1000);
    EXPECT_FALSE (budget.take_reply ("10.0.0.3", 999, 0.0));
    EXPECT_NEAR (granted (budget, "10.0.0.3", 2000, 1.0, 1.0, 999), 400, 2) << "a burst, then the sender's own rate";

    // A sender that sprays ports keeps the table bounded: the address stays one entry.
    for (int port = 0; port < 10000; ++port)
        budget.take_reply ("10.0.0.4", port, 2.0 + port * 1e-6);
    EXPECT_EQ (budget.sender_count(), 4u);
}
