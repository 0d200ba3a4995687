// The program as a hostile or broken remote meets it: preset loads one after the other,
// floods of preset list requests, earlier runs' logs. It stays one instance, keeps answering
// everyone else and keeps its logs few. Started as Program_test starts it (see there).
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <dirent.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <unistd.h>

#include "Child_process.h"

namespace program_flood
{
namespace
{
    using namespace std::chrono_literals;
    using orvn_test::Child_process;
    using orvn_test::eventually;

    std::string contents_of (const juce::File& file)
    {
        std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
    }

    // An OSC message of one int32 or one string argument, as any remote sends it.
    std::string padded (std::string text)
    {
        text.push_back ('\0');
        while (text.size() % 4 != 0)
            text.push_back ('\0');
        return text;
    }

    std::string osc_message (const std::string& address, int32_t value)
    {
        auto bytes = padded (address) + padded (",i");
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back (static_cast<char> ((static_cast<uint32_t> (value) >> shift) & 0xff));
        return bytes;
    }

    std::string osc_message (const std::string& address, const std::string& value)
    {
        return padded (address) + padded (",s") + padded (value);
    }

    std::string osc_message (const std::string& address)
    {
        return padded (address) + padded (",");
    }

    constexpr int osc_port = 1528;

    void send (juce::DatagramSocket& socket, const std::string& datagram)
    {
        socket.write ("127.0.0.1", osc_port, datagram.data(), static_cast<int> (datagram.size()));
    }

    // Pings with number n and waits up to limit for the pong of that number; replies to
    // earlier pings are passed over. How long it took, when it came.
    std::optional<std::chrono::microseconds>
    ping (juce::DatagramSocket& socket, int32_t n, std::chrono::milliseconds limit)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto pong = osc_message ("/orvn/pong", n);
        send (socket, osc_message ("/orvn/ping", n));
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (start + limit -
                                                                                     std::chrono::steady_clock::now());
            if (left.count() <= 0 || socket.waitUntilReady (true, static_cast<int> (left.count())) != 1)
                return std::nullopt;
            char reply[256];
            const auto got = socket.read (reply, sizeof (reply), false);
            if (got == static_cast<int> (pong.size()) && std::memcmp (reply, pong.data(), pong.size()) == 0)
                return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - start);
        }
    }

    // Entries of a /proc folder.
    std::vector<std::string> entries (const std::string& folder)
    {
        std::vector<std::string> names;
        if (auto* dir = opendir (folder.c_str()))
        {
            while (const auto* entry = readdir (dir))
                if (entry->d_name[0] != '.')
                    names.emplace_back (entry->d_name);
            closedir (dir);
        }
        return names;
    }

    class Program_flood : public testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (home.getFile().createDirectory()); }

        void TearDown() override
        {
            for (auto& program : programs)
                program->stop();
            // A relaunched instance is no child of the test's: it is ended by its id.
            for (const auto pid : instances())
                kill (pid, SIGTERM);
            if (!eventually ([&] { return instances().empty(); }, 15s))
                for (const auto pid : instances())
                    kill (pid, SIGKILL);
            if (HasFailure())
                std::cout << "--- program.log\n" << contents_of (log_file()) << std::endl;
            home.getFile().deleteRecursively();
        }

        Child_process& start_program()
        {
            programs.push_back (std::make_unique<Child_process> (
                std::vector<std::string>{ORVN_PROGRAM},
                std::vector<std::string>{"HOME=" + home.getFile().getFullPathName().toStdString(),
                                         "XDG_CONFIG_HOME",
                                         "JACK_NO_START_SERVER=1",
                                         "TZ=UTC"},
                log_file().getFullPathName().toStdString()));
            return *programs.back();
        }

        // The program's instances of this test's HOME (relaunched ones included), whoever
        // started them.
        std::vector<pid_t> instances() const
        {
            const auto program = std::filesystem::canonical (ORVN_PROGRAM).string();
            const auto marker = "HOME=" + home.getFile().getFullPathName().toStdString();
            std::vector<pid_t> found;
            for (const auto& name : entries ("/proc"))
            {
                if (name.find_first_not_of ("0123456789") != std::string::npos)
                    continue;
                char target[4096];
                const auto length = readlink (("/proc/" + name + "/exe").c_str(), target, sizeof (target) - 1);
                if (length <= 0 || std::string (target, static_cast<std::size_t> (length)) != program)
                    continue;
                const auto environment = contents_of (juce::File ("/proc/" + name + "/environ"));
                if (environment.find (marker + '\0') == 0 ||
                    environment.find ('\0' + marker + '\0') != std::string::npos)
                    found.push_back (std::stoi (name));
            }
            std::sort (found.begin(), found.end());
            return found;
        }

        static std::size_t descriptors (pid_t pid) { return entries ("/proc/" + std::to_string (pid) + "/fd").size(); }

        juce::File folder() const { return home.getFile().getChildFile (".config/ORVN"); }
        juce::File log_file() const { return home.getFile().getChildFile ("program.log"); }
        std::string output() const { return contents_of (log_file()); }

        void write_preset (const juce::String& name) const
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
            juce::PropertiesFile preset (folder().getChildFile ("Presets/" + name + ".ORVNSettings"), options);
            preset.setValue ("presetName", name);
            ASSERT_TRUE (preset.save());
        }

        juce::TemporaryFile home;
        std::vector<std::unique_ptr<Child_process>> programs;
    };
} // namespace

// Each load starts the program anew with the preset: after twenty of them one instance runs,
// holding no more descriptors than the first one did.
TEST_F (Program_flood, twenty_preset_loads_in_a_row_leave_one_instance_whose_descriptors_do_not_grow)
{
    write_preset ("Live");
    start_program();
    juce::DatagramSocket remote;
    ASSERT_TRUE (remote.bindToPort (0, "127.0.0.1"));
    int32_t n = 0;
    ASSERT_TRUE (eventually ([&] { return ping (remote, ++n, 1s).has_value(); }, 60s)) << output();
    auto running = instances();
    ASSERT_EQ (running.size(), 1u);
    const auto first_descriptors = descriptors (running[0]);

    for (int load = 1; load <= 20; ++load)
    {
        const auto previous = running[0];
        send (remote, osc_message ("/orvn/preset", std::string ("Live")));
        ASSERT_TRUE (eventually (
            [&]
            {
                running = instances();
                return running.size() == 1 && running[0] != previous && ping (remote, ++n, 1s).has_value();
            },
            60s))
            << "load " << load << ": " << running.size() << " instances\n"
            << output();
    }
    // Nothing else starts afterwards.
    EXPECT_FALSE (eventually ([&] { return instances().size() != 1; }, 3s));
    running = instances();
    ASSERT_EQ (running.size(), 1u);
    const auto last_descriptors = descriptors (running[0]);
    std::cout << "Descriptors: " << first_descriptors << " in the first instance, " << last_descriptors
              << " in the 21st" << std::endl;
    // Each relaunch once passed on every descriptor it had, some 4 more each time.
    EXPECT_LE (last_descriptors, first_descriptors + 10);
}

// 600 presets make a large list; four senders asking for it 2,000 times a second each are
// refused by their reply budget before the list is made, so a fifth one's pings are answered
// while they send and afterwards.
TEST_F (Program_flood, pings_of_a_fifth_sender_are_answered_while_four_flood_it_with_preset_list_requests)
{
    for (int k = 0; k < 600; ++k)
        write_preset ("Preset " + juce::String (k).paddedLeft ('0', 3));
    start_program();
    juce::DatagramSocket remote;
    ASSERT_TRUE (remote.bindToPort (0, "127.0.0.1"));
    int32_t n = 0;
    ASSERT_TRUE (eventually ([&] { return ping (remote, ++n, 1s).has_value(); }, 60s)) << output();

    constexpr auto flood_time = 5s;
    constexpr int per_second = 2000;
    std::atomic<long> sent{0};
    std::vector<std::thread> senders;
    const auto flood_start = std::chrono::steady_clock::now();
    for (int s = 0; s < 4; ++s)
        senders.emplace_back (
            [&]
            {
                juce::DatagramSocket socket;
                socket.bindToPort (0, "127.0.0.1");
                const auto request = osc_message ("/orvn/get_preset_list");
                for (long k = 0;; ++k)
                {
                    const auto due = flood_start + std::chrono::microseconds (k * 1'000'000 / per_second);
                    if (due - flood_start >= flood_time)
                        break;
                    std::this_thread::sleep_until (due);
                    send (socket, request);
                    ++sent;
                }
            });

    std::vector<double> during, after;
    int unanswered = 0;
    while (std::chrono::steady_clock::now() < flood_start + flood_time + 3s)
    {
        const bool flooding = std::chrono::steady_clock::now() < flood_start + flood_time;
        // Generous: the fault left pings unanswered for 16 s after the flood.
        const auto took = ping (remote, ++n, 10s);
        if (!took)
            ++unanswered;
        else
            (flooding ? during : after).push_back (static_cast<double> (took->count()) / 1000.0);
        std::this_thread::sleep_for (50ms);
    }
    for (auto& sender : senders)
        sender.join();

    EXPECT_EQ (unanswered, 0);
    EXPECT_FALSE (during.empty());
    EXPECT_FALSE (after.empty());
    const auto report = [] (const char* when, std::vector<double> times)
    {
        if (times.empty())
            return;
        std::sort (times.begin(), times.end());
        std::cout << "Pings " << when << ": " << times.size() << ", median " << times[times.size() / 2] << " ms, max "
                  << times.back() << " ms" << std::endl;
    };
    std::cout << "Preset list requests sent: " << sent.load() << std::endl;
    report ("during the flood", during);
    report ("after it", after);
}

// The newest twenty logs are kept: a start beside twenty earlier ones removes the oldest.
TEST_F (Program_flood, a_start_beside_twenty_earlier_logs_removes_the_oldest)
{
    const auto logs = folder().getChildFile ("Logs");
    ASSERT_TRUE (logs.createDirectory());
    for (int day = 1; day <= 20; ++day)
        ASSERT_TRUE (logs.getChildFile ("ORVN2024-05-" + juce::String (day).paddedLeft ('0', 2) + "_10-00-00.log")
                         .replaceWithText ("an earlier run\r\n"));
    start_program();
    juce::DatagramSocket remote;
    ASSERT_TRUE (remote.bindToPort (0, "127.0.0.1"));
    int32_t n = 0;
    ASSERT_TRUE (eventually ([&] { return ping (remote, ++n, 1s).has_value(); }, 60s)) << output();
    EXPECT_FALSE (logs.getChildFile ("ORVN2024-05-01_10-00-00.log").exists());
    EXPECT_TRUE (logs.getChildFile ("ORVN2024-05-02_10-00-00.log").exists());
    EXPECT_EQ (logs.findChildFiles (juce::File::findFiles, false, "ORVN2*.log").size(), 20);
}
} // namespace program_flood
