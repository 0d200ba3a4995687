// ORVN on a host with two addresses on one interface, as a host with a fixed and a DHCP
// address has: a remote on another host (a network namespace joined by a veth pair, inside
// the test's private one) aimed at either address takes ORVN's answers, which it believes
// only from the address it asked.
#include <chrono>
#include <iostream>
#include <memory>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "Child_process.h"
#include "Settings_file.h"
#include "common/Far_host.h"
#include "orvn_osc_client/ORVNOSCClient.h"

namespace
{
using namespace std::chrono_literals;
using orvn_test::Child_process;

constexpr const char* second_address = "198.18.0.11";

struct Pongs : orvn::ORVNOSCClient::Listener
{
    void pongReceived (int) override { ++count; }
    int count = 0;
};

class Second_address_program : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.getFile().createDirectory()); }

    void TearDown() override
    {
        if (program != nullptr)
            program->stop();
        if (HasFailure())
            std::cout << "--- program.log\n" << orvn_test::read_file (log_file()) << std::endl;
        home.getFile().deleteRecursively();
    }

    // Without a JACK server: OSC control serves without a device too.
    void start_program()
    {
        program = std::make_unique<Child_process> (
            std::vector<std::string>{ORVN_PROGRAM},
            std::vector<std::string>{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                     "XDG_CONFIG_HOME",
                                     "JACK_DEFAULT_SERVER=orvn_test",
                                     "JACK_NO_START_SERVER=1",
                                     "TZ=UTC"},
            log_file().getFullPathName().toStdString());
    }

    // Pings ORVN at `address` from a remote's client on the far host until a pong comes.
    bool answered_at (const Far_host& far, const char* address, std::chrono::milliseconds limit)
    {
        std::unique_ptr<orvn::ORVNOSCClient> remote;
        far.run ([&] { remote = std::make_unique<orvn::ORVNOSCClient>(); });
        Pongs pongs;
        remote->addListener (&pongs);
        remote->connect (address, orvn::ORVNOSCClient::default_port);
        juce::int32 sent = 0;
        const bool answered = orvn_test::eventually (
            [&]
            {
                remote->send (juce::OSCMessage ("/orvn/ping", ++sent));
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                return pongs.count > 0;
            },
            limit);
        remote->removeListener (&pongs);
        std::cout << address << ": " << (answered ? "answered" : "no answer") << " after " << sent << " pings"
                  << std::endl;
        return answered;
    }

    juce::File log_file() const { return home.getFile().getChildFile ("program.log"); }

    juce::TemporaryFile home;
    std::unique_ptr<Child_process> program;
};
} // namespace

TEST_F (Second_address_program, a_remote_aimed_at_either_address_of_the_host_gets_its_answers_from_it)
{
    Far_host far;
    if (!far.failure().empty())
        GTEST_SKIP() << far.failure();
    ASSERT_TRUE (far.add_near_address (second_address));
    start_program();

    // The first address shows the program is up and answering.
    ASSERT_TRUE (answered_at (far, Far_host::near_address, 60s));
    EXPECT_TRUE (answered_at (far, second_address, 30s));
}
