// Runs in a private network namespace (in_private_network.sh) with a far host joined to it
// by a veth pair: remotes on one host share an address that is not a loopback one.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Server_fixture.h"
#include "common/Far_host.h"

namespace osc_server_test
{
namespace
{
    using Clock = std::chrono::steady_clock;

    double seconds_since (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // One remote on the far host: its own UDP port, asking what a remote's SCENE page asks.
    struct Far_remote
    {
        // Stays -1 until the socket is opened on the far host.
        int fd = -1;
        int sent = 0;
        int answered = 0;
    };

    // Returns the bytes with an explicit length, because OSC pads its strings with zero bytes and
    // a plain C string would end at the first one.
    std::string encoded (const juce::OSCMessage& message)
    {
        std::vector<char> bytes;
        orvn::encodeOSCMessage (message, bytes);
        return {bytes.data(), bytes.size()};
    }
} // namespace

// The three remotes differ only by port and together ask 3 * 85 = 255 times a second. A limit of
// 200 replies a second for the whole address would therefore leave some unanswered.
TEST (Remotes_on_one_host, three_remotes_asking_85_times_a_second_each_get_their_replies)
{
    Far_host far;
    if (!far.failure().empty())
        GTEST_SKIP() << far.failure();

    Recording_host host;
    Recorded_log log;
    // TemporaryFile only picks a name, and this test does not use the fixture that creates the
    // folder in SetUp.
    host.presets.getFile().createDirectory();
    // Listens on every interface, since the far host's datagrams do not arrive over loopback. Port
    // 0 lets the system choose a free one, which is read back next.
    ORVNOSCServer server (host, host, log, "127.0.0.1", Osc_server_settings{"0.0.0.0", 0});
    const int port = server.listening_port();
    ASSERT_GT (port, 0);

    std::vector<Far_remote> remotes (3);
    for (auto& remote : remotes)
        far.run (
            [&]
            {
                // A socket stays in the network namespace where it was created, so opening it
                // inside far.run is enough and the later sends and reads can happen out here.
                // Being non-blocking, it lets take_replies stop once nothing is waiting.
                remote.fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
                // Zeroed port and address let the kernel give each remote a free port of its own.
                sockaddr_in any{};
                any.sin_family = AF_INET;
                ::bind (remote.fd, reinterpret_cast<sockaddr*> (&any), sizeof (any));
            });
    sockaddr_in renderer{};
    renderer.sin_family = AF_INET;
    renderer.sin_port = htons (static_cast<uint16_t> (port));
    ::inet_pton (AF_INET, Far_host::near_address, &renderer.sin_addr);

    const std::string requests[] = {encoded (juce::OSCMessage ("/orvn/get_master_muted")),
                                    encoded (juce::OSCMessage ("/orvn/get_scene")),
                                    encoded (juce::OSCMessage ("/orvn/ping", (juce::int32)7))};
    // Empties each socket until recv finds nothing more. It counts datagrams without decoding
    // them, so one datagram is one answer.
    const auto take_replies = [&]
    {
        char buffer[65536];
        for (auto& remote : remotes)
            while (::recv (remote.fd, buffer, sizeof (buffer), 0) > 0)
                ++remote.answered;
    };

    // 8 s of requests, 85 a second from each remote.
    constexpr double rate = 85.0;
    // 680 rounds, each with one request from each remote: 2040 requests in all.
    constexpr int rounds = 8 * 85;
    const auto start = Clock::now();
    for (int round = 0; round < rounds;)
    {
        // A round is due at a time measured from the start, such as round 17 at 0.2 s. After a
        // delay the overdue rounds go out one per pass, so the average rate holds.
        if (seconds_since (start) >= round / rate)
        {
            for (auto& remote : remotes)
            {
                // Rounds cycle through the three requests: round 4 sends index 1, the scene
                // request.
                const auto& request = requests[std::size_t (round) % std::size (requests)];
                if (::sendto (remote.fd,
                              request.data(),
                              request.size(),
                              0,
                              reinterpret_cast<const sockaddr*> (&renderer),
                              sizeof (renderer)) == ssize_t (request.size()))
                    ++remote.sent;
            }
            ++round;
        }
        // The server answers on the message loop, which this thread has to run itself. One
        // millisecond is short against the 11.8 ms between rounds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        take_replies();
    }
    // The rest, until every request is answered or none has come for 3 s.
    auto last_reply = Clock::now();
    // Starting at -1 makes the first pass count as progress whatever the total is. The 60 s limit
    // runs from the first request, not from here.
    for (int before = -1; seconds_since (last_reply) < 3.0 && seconds_since (start) < 60.0;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        take_replies();
        int answered = 0, sent = 0;
        for (const auto& remote : remotes)
        {
            answered += remote.answered;
            sent += remote.sent;
        }
        if (answered != before)
            last_reply = Clock::now();
        before = answered;
        if (answered == sent)
            break;
    }

    for (std::size_t k = 0; k < remotes.size(); ++k)
    {
        const auto& remote = remotes[k];
        std::cout << "remote " << k << ": " << remote.answered << " of " << remote.sent << " answered" << std::endl;
        // Makes sure the full load was sent, since a share of fewer requests would prove less.
        ASSERT_EQ (remote.sent, rounds);
        // UDP may lose datagrams, so 95 percent is enough: 680 * 95 / 100 = 646 answers.
        EXPECT_GE (remote.answered, remote.sent * 95 / 100) << "remote " << k;
        ::close (remote.fd);
    }
    host.presets.getFile().deleteRecursively();
}
} // namespace osc_server_test
