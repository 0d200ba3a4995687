#pragma once

// ORVN under a JACK server of the test's own (dummy backend, in the private namespace
// in_private_network.sh makes), with a JACK client that plays LTC, and a remote's OSC client
// reading the player's state back.
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "Child_process.h"
#include "Desktop_windows.h"
#include "orvn_osc_client/ORVNOSCClient.h"

namespace ltc_program
{
using namespace std::chrono_literals;
using orvn_test::Child_process;
using orvn_test::eventually;
using orvn_test::newest_window;
using orvn_test::run_command;
using orvn_test::window_title;

inline std::string contents_of (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// Frames since midnight at 25 fps, for comparing timecodes.
inline int frames_of (const orvn::Timecode& time)
{
    return ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 25 + time.frames;
}

// The newest player state the renderer sent, read by the remote's own client.
class Player_states : public orvn::ORVNOSCClient::Listener
{
public:
    void playerStateReceived (const orvn::PlayerState& state) override { latest = state; }
    std::optional<orvn::PlayerState> latest;
};

class Ltc_program : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.getFile().createDirectory()); }

    void TearDown() override
    {
        // The program first, while the server it is a client of still runs.
        for (auto* child : {program.get(), generator.get()})
            if (child != nullptr)
                child->stop();
        if (jackd != nullptr)
            jackd->stop (15s);
        if (HasFailure())
            for (const auto& file : home.getFile().findChildFiles (juce::File::findFiles, false, "*.log"))
                std::cout << "--- " << file.getFileName() << "\n" << contents_of (file) << std::endl;
        home.getFile().deleteRecursively();
    }

    std::vector<std::string> jack_environment() const
    {
        return {"JACK_DEFAULT_SERVER=" + jack_server, "JACK_NO_START_SERVER=1"};
    }

    std::string log_of (const std::string& name) const
    {
        return home.getFile().getChildFile (name + ".log").getFullPathName().toStdString();
    }

    void start_jack()
    {
        jackd = orvn_test::start_dummy_jack (jack_server, 8, 8, log_of ("jackd"));
        ASSERT_NE (jackd, nullptr);
    }

    void start_program()
    {
        auto environment = jack_environment();
        environment.insert (environment.end(),
                            {"HOME=" + home.getFile().getFullPathName().toStdString(), "XDG_CONFIG_HOME", "TZ=UTC"});
        program =
            std::make_unique<Child_process> (std::vector<std::string>{ORVN_PROGRAM}, environment, log_of ("program"));
    }

    void start_generator (const std::string& fps, const std::string& start)
    {
        generator = std::make_unique<Child_process> (
            std::vector<std::string>{LTC_GENERATOR, "ltc", fps, start}, jack_environment(), log_of ("ltc"));
    }

    bool port_exists (const std::string& port) const
    {
        return run_command ({"jack_lsp", "-s", jack_server, port}).starts_with (port);
    }

    static std::string main_window() { return newest_window ("^ORVN \\| "); }

    // Pumps the test's message loop (the client's replies arrive on it) until the
    // condition holds or the limit has passed.
    template <typename Condition> static bool pumping_until (Condition condition, std::chrono::milliseconds limit)
    {
        return eventually (
            [&]
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                return condition();
            },
            limit);
    }

    juce::TemporaryFile home;
    // Each run has a /dev/shm of its own: one name serves every run.
    std::string jack_server = "orvn_test";
    std::unique_ptr<Child_process> jackd, program, generator;
};

} // namespace ltc_program
