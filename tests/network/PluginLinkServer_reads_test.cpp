// How the link reads a connection's bytes: several frames in one read, frames cut anywhere by
// the reads, frames larger than the read buffer. A plug-in that has sent all it will until it
// gets the reply must get it, whatever the last read left over.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Link_fixture.h"
#include "Link_frames.h"

namespace networking::testing
{
namespace
{
    namespace model = zk::orvane::model;
    using namespace std::string_literals;

    // A claim of channel that also moves it to x and names it: every one is answered.
    std::string claim_at (int channel, double x, const std::string& name)
    {
        return framed_call (
            [&] (auto& client)
            {
                model::SourceDiff diff;
                diff.source_index = static_cast<int16_t> (channel);
                diff.__set_channel (static_cast<int16_t> (channel));
                model::Position position;
                position.x = x;
                diff.__set_full_position (position);
                diff.__set_name (name);
                client.apply_source_diff (diff);
            });
    }

    std::size_t answers (const Plugin_peer& peer)
    {
        std::size_t count = 0;
        for (const auto& call : peer.calls())
            count += call.method == "post_set_source_channel_result" ? 1 : 0;
        return count;
    }

    struct Reads_case
    {
        std::string name;
        // Frames (claims of channel 3 at x = 1, 2, ...) by the length of each one's name.
        std::vector<std::size_t> name_lengths;
        // Where the bytes of all frames are cut into separate writes, the link polled between them.
        std::vector<std::size_t> cuts;
    };

    void PrintTo (const Reads_case& c, std::ostream* out)
    {
        *out << c.name;
    }

    std::vector<std::size_t> lengths (std::size_t count, std::size_t first, std::size_t step, std::size_t modulo)
    {
        std::vector<std::size_t> result;
        for (std::size_t i = 0; i < count; ++i)
            result.push_back (first + (i * step) % modulo);
        return result;
    }
} // namespace

class LinkReads : public Link_fixture, public ::testing::WithParamInterface<Reads_case>
{
protected:
    // Sends from another thread while the link reads, so that a write larger than the
    // sockets' buffers does not wait for a poll that never comes.
    void send_while_polling (Plugin_peer& peer, const std::string& bytes)
    {
        std::atomic<bool> written{false};
        std::thread writer (
            [&]
            {
                peer.send_raw (bytes);
                written = true;
            });
        pump ([&] { return written.load(); });
        writer.join();
    }

    // Polls for a while, so that what was sent so far is read before the rest is sent.
    void poll_a_while()
    {
        for (int i = 0; i < 20; ++i)
        {
            server->poll();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
};

TEST_P (LinkReads, every_frame_is_answered_and_the_last_one_holds)
{
    start();
    auto& peer = connect();
    std::string bytes;
    const auto& name_lengths = GetParam().name_lengths;
    for (std::size_t i = 0; i < name_lengths.size(); ++i)
        bytes += claim_at (3, double (i + 1), std::string (name_lengths[i], char ('a' + i % 26)));

    std::size_t sent = 0;
    for (const auto cut : GetParam().cuts)
    {
        ASSERT_LT (sent, cut);
        ASSERT_LT (cut, bytes.size());
        send_while_polling (peer, bytes.substr (sent, cut - sent));
        sent = cut;
        poll_a_while();
    }
    send_while_polling (peer, bytes.substr (sent));

    // The peer now waits for the answers and sends nothing more.
    ASSERT_TRUE (pump ([&] { return answers (peer) == name_lengths.size(); }))
        << answers (peer) << " of " << name_lengths.size() << " answered";
    EXPECT_EQ (host->sources[3].position.x, double (name_lengths.size()));
    const auto last = name_lengths.size() - 1;
    EXPECT_EQ (host->name_of (3),
               std::string (std::min<std::size_t> (name_lengths[last], 127), char ('a' + last % 26)));
    EXPECT_FALSE (peer.closed_by_renderer());
}

// A claim with a name of n bytes is a frame of about 60 + n bytes; the read buffer holds 8 KiB.
INSTANTIATE_TEST_SUITE_P (
    Writes,
    LinkReads,
    ::testing::Values (
        Reads_case{"one_frame", {10}, {}},
        Reads_case{"several_frames_in_one_write", lengths (20, 5, 7, 40), {}},
        Reads_case{"a_header_cut_in_two", {10}, {2}},
        Reads_case{"a_body_cut_in_two", {10}, {40}},
        Reads_case{"a_frame_then_half_of_the_next", {10, 10}, {100}},
        Reads_case{"frames_whose_ends_fall_anywhere_in_the_buffer", lengths (400, 1, 37, 300), {}},
        Reads_case{"a_frame_larger_than_the_buffer_then_a_small_one", {100'000, 10}, {}},
        Reads_case{"a_large_frame_cut_in_three_with_the_next_in_the_last_write", {100'000, 10}, {3, 50'000}},
        Reads_case{"small_frames_after_a_large_one_cut_inside_the_buffer", {9000, 10, 10, 10}, {8100, 9150}}),
    [] (const auto& info) { return info.param.name; });

// A plug-in that sends one frame and waits for its answer before it sends the next, as a
// Thrift client calling the renderer does.
TEST_F (Link_fixture, a_plugin_that_waits_for_each_answer_gets_every_one)
{
    start();
    auto& peer = connect();
    for (std::size_t round = 1; round <= 50; ++round)
    {
        // Each round's frame comes with the rest of the last write, or alone.
        peer.send_raw (claim_at (4, double (round), "p"));
        ASSERT_TRUE (pump ([&] { return answers (peer) == round; })) << "round " << round;
    }
    EXPECT_EQ (host->sources[4].position.x, 50.0);
}

// Two plug-ins write interleaved bursts: each connection's leftover bytes are its own.
TEST_F (Link_fixture, leftover_bytes_of_two_connections_do_not_mix)
{
    start();
    auto& first = connect();
    auto& second = connect();
    std::string a, b;
    for (int i = 1; i <= 300; ++i)
    {
        a += claim_at (5, double (i), std::string (std::size_t (i % 50), 'a'));
        b += claim_at (6, double (-i), std::string (std::size_t (i % 70), 'b'));
    }
    for (std::size_t at = 0; at < std::max (a.size(), b.size()); at += 5000)
    {
        if (at < a.size())
            first.send_raw (a.substr (at, 5000));
        if (at < b.size())
            second.send_raw (b.substr (at, 3000));
        if (at + 3000 < b.size())
            second.send_raw (b.substr (at + 3000, 2000));
        server->poll();
    }
    ASSERT_TRUE (pump ([&] { return answers (first) == 300 && answers (second) == 300; }));
    EXPECT_EQ (host->sources[5].position.x, 300.0);
    EXPECT_EQ (host->sources[6].position.x, -300.0);
}
} // namespace networking::testing
