// The program as a hostile or broken remote meets it: preset loads one after the other,
// floods of preset list requests, earlier runs' logs. It stays one instance, keeps answering
// everyone else and keeps its logs few. Started as Program_test starts it (see there).
#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <unistd.h>

#include "Child_process.h"
#include "Osc_remote.h"

namespace program_flood
{
namespace
{
    using namespace std::chrono_literals;
    using orvn_test::Child_process;
    using orvn_test::eventually;
    using orvn_test::osc_message;
    using orvn_test::ping;
    using orvn_test::send_datagram;

    std::string contents_of (const juce::File& file)
    {
        std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
        return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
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
            orvn_test::stop_instances_of (ORVN_PROGRAM, home.getFile().getFullPathName().toStdString());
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

        // The program's instances of this test's HOME (relaunched ones included).
        std::vector<pid_t> instances() const
        {
            return orvn_test::instances_of (ORVN_PROGRAM, home.getFile().getFullPathName().toStdString());
        }

        static std::size_t descriptors (pid_t pid)
        {
            return orvn_test::folder_entries ("/proc/" + std::to_string (pid) + "/fd").size();
        }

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
        send_datagram (remote, osc_message ("/orvn/preset", std::string ("Live")));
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
                    send_datagram (socket, request);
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
